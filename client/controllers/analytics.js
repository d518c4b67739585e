// The analytics bridge: every part of the client reports an event by name and
// a small property object. Properties pass a fixed allow-list so no user
// content leaves the page; the event goes to the page's tracker when it is
// installed, else straight to the service. Analytics never interrupts work.

const ALLOWED = new Set([
  'attachmentCount', 'billing', 'contextLength', 'elementKey', 'enabled', 'error', 'guestCreditReleased',
  'guestRemaining', 'href', 'imageAttachmentCount', 'label', 'mode', 'model', 'planId', 'promptLengthBucket',
  'reason', 'responseStyle', 'sectionKey', 'source', 'speed', 'status', 'taskCadence', 'textAttachmentCount',
  'thinking', 'title', 'trialExhausted',
]);

const TYPE_RULES = [
  [(n) => /click|selected|toggled|checkout/.test(n), 'click'],
  [(n) => /submit|saved/.test(n), 'form'],
  [(n) => /required|failed|stopped/.test(n), 'state'],
  [(n) => n.includes('complete'), 'success'],
  [(n) => n === 'page_view', 'page'],
];

export function analyticsEventType(name) {
  const text = String(name);
  for (const [matches, type] of TYPE_RULES) if (matches(text)) return type;
  return 'workspace';
}

/** Keeps allowed keys; numbers and booleans as they are, other values as tidy text of at most 180 characters. */
export function safeAnalyticsProperties(properties) {
  const out = {};
  if (!properties || typeof properties !== 'object') return out;
  for (const key of Object.keys(properties)) {
    if (!ALLOWED.has(key)) continue;
    const value = properties[key];
    if (typeof value === 'number' || typeof value === 'boolean') {
      out[key] = value;
      continue;
    }
    const text = String(value ?? '').trim().replace(/\s+/g, ' ').slice(0, 180);
    if (text) out[key] = text;
  }
  return out;
}

export function trackEvent(name, properties) {
  try {
    const metadata = safeAnalyticsProperties(properties);
    const tracker = globalThis.RuvaAnalytics;
    if (tracker && typeof tracker.track === 'function') {
      const event = { eventType: analyticsEventType(name), eventName: name, metadata };
      if ('sectionKey' in metadata) event.sectionKey = metadata.sectionKey;
      if ('elementKey' in metadata) event.elementKey = metadata.elementKey;
      tracker.track(event);
      return;
    }
    const body = JSON.stringify({
      name,
      path: globalThis.location.pathname,
      referrer: document.referrer || '',
      properties: metadata,
    });
    const nav = globalThis.navigator;
    if (nav && typeof nav.sendBeacon === 'function') {
      nav.sendBeacon('/api/analytics', new Blob([body], { type: 'application/json' }));
    } else {
      fetch('/api/analytics', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body,
        keepalive: true,
      }).catch(() => {});
    }
  } catch {
    /* analytics never interrupts the workspace */
  }
}
