// The workspace page's feedback widget: a floating button that opens a small
// modal form, checks the suggestion, and posts it to the service's feedback
// address. The decoy "website" field is sent as typed; judging it is the
// service's job. The button itself may be dragged by the workspace client,
// which swallows the click that ends a drag, so a drag never opens the form.
// While open, the form keeps Tab inside and Escape closes it; focus goes back
// to where it was.
import { keepTabInside } from '../../../common/focus.mjs';

export const SITE_KEY = 'ruva5';
export const MIN_MESSAGE_LENGTH = 8;
export const CLOSE_AFTER_SUCCESS_MS = 1400;

export const TEXTS = {
  tooShort: 'Please add a little more detail before sending.',
  sending: 'Sending...',
  sent: 'Thanks. Your feedback has been sent.',
  failed: 'Could not send it just now. Please try again in a moment.',
  submit: 'Send feedback',
  submitDone: 'Sent',
};

/** White-space runs collapsed to one blank, trimmed. */
export function cleanText(value) {
  return String(value ?? '')
    .replace(/\s+/g, ' ')
    .trim();
}

/**
 * The request body, members in the order the service reads them.
 * @param {{ message: string, contact: string, website: string,
 *           path: string, referrer: string, userAgent: string }} fields
 */
export function feedbackBody(fields) {
  return {
    siteKey: SITE_KEY,
    message: cleanText(fields.message),
    contact: cleanText(fields.contact),
    website: fields.website || '',
    path: fields.path || '',
    referrer: fields.referrer || '',
    userAgent: fields.userAgent || '',
  };
}

function find(doc, name) {
  return doc.querySelector(`[${name}]`);
}

/**
 * Wires the widget to the page's feedback markup. Does nothing when a
 * required element is missing.
 * @param {Window & typeof globalThis} win
 * @param {string} feedbackUrl absolute address of the service's feedback endpoint
 */
export function startFeedback(win, feedbackUrl) {
  const doc = win.document;
  const bubble = find(doc, 'data-feedback-bubble');
  const backdrop = find(doc, 'data-feedback-backdrop');
  const form = find(doc, 'data-feedback-form');
  const message = find(doc, 'data-feedback-message');
  const submit = find(doc, 'data-feedback-submit');
  const status = find(doc, 'data-feedback-status');
  if (!bubble || !backdrop || !form || !message || !submit || !status) return null;
  const close = find(doc, 'data-feedback-close');
  const contact = find(doc, 'data-feedback-contact');
  const website = find(doc, 'data-feedback-website');

  let open = false;
  let returnFocus = null;

  function report(name, metadata) {
    if (typeof win.ruva5Track !== 'function') return;
    try {
      win.ruva5Track(name, { elementKey: 'feedback_form', metadata });
    } catch {
      // Analytics never blocks feedback.
    }
  }

  function setStatus(text) {
    status.textContent = text;
  }

  function setOpen(next) {
    open = next;
    backdrop.hidden = !next;
    bubble.setAttribute('aria-expanded', next ? 'true' : 'false');
    doc.body.classList.toggle('feedback-open', next);
    if (next) {
      returnFocus = doc.activeElement;
      setStatus('');
      report('feedback_open', { path: win.location.pathname });
      win.setTimeout(() => message.focus(), 0);
    } else {
      const target = returnFocus && returnFocus !== doc.body && doc.contains(returnFocus) ? returnFocus : bubble;
      returnFocus = null;
      if (typeof target.focus === 'function') target.focus();
    }
  }

  async function send(event) {
    event.preventDefault();
    const text = cleanText(message.value);
    const reply = contact ? cleanText(contact.value) : '';
    if (text.length < MIN_MESSAGE_LENGTH) {
      setStatus(TEXTS.tooShort);
      message.focus();
      return;
    }
    submit.disabled = true;
    submit.textContent = TEXTS.sending;
    setStatus(TEXTS.sending);
    const body = feedbackBody({
      message: text,
      contact: reply,
      website: website ? website.value : '',
      path: win.location.pathname,
      referrer: doc.referrer,
      userAgent: win.navigator.userAgent,
    });
    let ok = false;
    try {
      const response = await win.fetch(feedbackUrl, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        credentials: 'same-origin',
        body: JSON.stringify(body),
      });
      ok = response.status >= 200 && response.status < 300;
    } catch {
      ok = false;
    }
    if (ok) {
      message.value = '';
      if (contact) contact.value = '';
      setStatus(TEXTS.sent);
      submit.textContent = TEXTS.submitDone;
      report('feedback_submit_success', { messageLength: text.length, hasContact: reply !== '' });
      win.setTimeout(() => {
        if (open) setOpen(false);
        submit.textContent = TEXTS.submit;
      }, CLOSE_AFTER_SUCCESS_MS);
    } else {
      setStatus(TEXTS.failed);
      submit.textContent = TEXTS.submit;
      report('feedback_submit_error', { messageLength: text.length });
    }
    submit.disabled = false;
  }

  bubble.addEventListener('click', () => setOpen(true));
  if (close) {
    close.addEventListener('click', (event) => {
      event.preventDefault();
      setOpen(false);
    });
  }
  backdrop.addEventListener('click', (event) => {
    if (event.target === backdrop) setOpen(false);
  });
  doc.addEventListener('keydown', (event) => {
    if (!open) return;
    if (event.key === 'Escape') setOpen(false);
    else keepTabInside(event, form);
  });
  form.addEventListener('submit', send);

  return { setOpen, isOpen: () => open };
}
