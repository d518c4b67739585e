// The reply lifecycle: which statuses animate, their default labels, and
// whether the reply's actions are offered. A missing status draws as "queued";
// an unknown one as a still, action-less "Working". A mark moves only while
// this page is generating its reply: a reply left "queued" by a page that was
// closed mid-request is drawn still, so no animation runs for ever.

/** @type {Record<string, { label: string, animated: boolean, actions: boolean }>} */
export const LIFECYCLE = Object.freeze({
  queued: { label: 'Queued', animated: true, actions: false },
  planning: { label: 'Planning', animated: true, actions: false },
  working: { label: 'Working', animated: true, actions: false },
  reviewing: { label: 'Reviewing', animated: true, actions: false },
  complete: { label: 'Complete', animated: false, actions: true },
  stopped: { label: 'Stopped', animated: false, actions: true },
  failed: { label: 'Needs attention', animated: false, actions: false },
  blocked: { label: 'Access required', animated: false, actions: false },
});

/**
 * What the page's announcer says when a reply reaches a status. A reply is
 * announced when it starts and when it ends; the steps between and the
 * streamed text stay silent. Failed and plan-blocked replies are announced
 * with their card's own text.
 */
export const LIFECYCLE_ANNOUNCEMENTS = Object.freeze({
  queued: 'Reply started',
  complete: 'Reply complete',
  stopped: 'Reply stopped',
});

/** The announcement for a status, or the empty string when it passes silently. */
export function lifecycleAnnouncement(status) {
  return Object.prototype.hasOwnProperty.call(LIFECYCLE_ANNOUNCEMENTS, status) ? LIFECYCLE_ANNOUNCEMENTS[status] : '';
}

const UNKNOWN = Object.freeze({ label: 'Working', animated: false, actions: false });

/**
 * How a lifecycle is drawn.
 * @param {{status?: string, label?: string} | null | undefined} lifecycle
 * @param {boolean} [generating] whether this page is streaming the reply now
 */
export function lifecycleView(lifecycle, generating = false) {
  const status = (lifecycle && lifecycle.status) || 'queued';
  const entry = Object.prototype.hasOwnProperty.call(LIFECYCLE, status) ? LIFECYCLE[status] : UNKNOWN;
  return {
    status,
    label: (lifecycle && lifecycle.label) || entry.label,
    animated: entry.animated && generating === true,
    actions: entry.actions,
  };
}

/** Whether a reply's action row is shown: always for a reply without a lifecycle. */
export function showsActions(message) {
  if (!message || !message.lifecycle) return true;
  return lifecycleView(message.lifecycle).actions;
}
