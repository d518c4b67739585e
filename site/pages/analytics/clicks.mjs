// Turns a click into a click event. Inside the conversation, the history, the
// attachment list and the composer only labels and action names are read,
// never an element's text, so no conversation content is ever captured.

import { sanitizeIdentifier, truncate } from './rules.mjs';

const TRACKABLE =
  '[data-analytics-click],[data-analytics-cta],[data-cta],a[href],button,input,textarea,select';

const SECTION = '[data-analytics-section],section[id],main,header,footer';

const PRIVATE_AREAS = '#messages,[data-history],[data-attachments],#composer';

// Attributes that name what an element does, in the order they are tried.
const KEY_ATTRIBUTES = [
  'data-analytics-click',
  'data-analytics-cta',
  'data-cta',
  'data-action',
  'data-panel',
  'data-mode',
  'data-checkout',
  'data-billing',
  'data-title-action',
  'data-more-action',
  'data-message-action',
];

const CTA_CLASSES = ['button', 'btn-primary', 'btn-start', 'btn-cta-primary', 'btn-cta-outline'];

function firstNonEmpty(values, clean) {
  for (const value of values) {
    const cleaned = clean(value);
    if (cleaned) return cleaned;
  }
  return clean('');
}

function attr(el, name) {
  return el.getAttribute(name) || '';
}

function explicitKey(el) {
  for (const name of KEY_ATTRIBUTES) {
    const key = sanitizeIdentifier(attr(el, name), 96);
    if (key) return key;
  }
  return null;
}

function sectionKeyOf(el) {
  const section = el.closest(SECTION);
  if (!section) return null;
  return sanitizeIdentifier(
    attr(section, 'data-analytics-section') || section.id || section.tagName.toLowerCase(),
    64,
  );
}

function isCallToAction(el) {
  if (attr(el, 'data-analytics-cta') === 'true') return true;
  if (attr(el, 'data-cta') || attr(el, 'data-checkout')) return true;
  return CTA_CLASSES.some((name) => el.classList.contains(name));
}

/**
 * The event a click on `target` reports, or null when it reports nothing.
 * @param {EventTarget | null} target
 * @returns {{ eventName: string, elementKey: string | null, sectionKey: string | null,
 *            metadata: { href: string, text: string, tag: string } } | null}
 */
export function describeClick(target) {
  if (!target || typeof target.closest !== 'function') return null;
  const el = target.closest(TRACKABLE);
  if (!el || attr(el, 'data-analytics-ignore') === 'true') return null;

  const key = explicitKey(el);
  const tag = el.tagName.toLowerCase();
  const label = attr(el, 'aria-label');
  const text = el.closest(PRIVATE_AREAS)
    ? firstNonEmpty([label, key, attr(el, 'data-action'), attr(el, 'data-message-action'), tag], (v) =>
        truncate(v, 100),
      )
    : firstNonEmpty([label, el.textContent, attr(el, 'name'), el.id, key], (v) => truncate(v, 120));
  const href = attr(el, 'href');

  return {
    eventName: isCallToAction(el) ? 'cta_click' : 'ui_click',
    elementKey: key || sanitizeIdentifier(text, 96) || sanitizeIdentifier(href, 96) || sanitizeIdentifier(tag, 96),
    sectionKey: sectionKeyOf(el),
    metadata: { href: href.slice(0, 240), text, tag },
  };
}
