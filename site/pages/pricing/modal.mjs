// The pricing page's checkout modal: a dialog holding the provider's payment
// page in a frame, a placeholder line while the frame loads or the payment is
// confirmed, and one status line. Only this module touches the modal's elements.
import { keepTabInside } from '../../../common/focus.mjs';

/**
 * @param {Document} doc
 * @param {{ preparing: string, loading: string }} texts the placeholder's lines
 *        before the checkout answer and while the provider's page loads
 */
export function createCheckoutModal(doc, texts) {
  const byId = (id) => doc.getElementById(id);
  const modal = byId('checkoutModal');
  const title = byId('checkoutModalTitle');
  const status = byId('checkoutModalStatus');
  const frameWrap = byId('checkoutFrameWrap');
  const placeholder = byId('checkoutPlaceholder');
  const frame = byId('checkoutFrame');

  function setStatus(text) {
    if (!status) return;
    status.textContent = text;
    status.hidden = !text;
    status.classList.remove('is-error');
  }

  function blankFrame() {
    if (frame.getAttribute('src') !== 'about:blank') frame.setAttribute('src', 'about:blank');
  }

  function markWaiting() {
    frameWrap.classList.add('is-waiting');
    frameWrap.classList.remove('is-loaded');
    frameWrap.setAttribute('data-frame-loaded', 'false');
  }

  function forgetClosed() {
    blankFrame();
    doc.body.classList.remove('checkout-modal-open');
  }

  return {
    get frameWindow() {
      return frame.contentWindow;
    },

    /** Opens the modal for a new checkout, its frame blank. */
    open(heading) {
      if (title) title.textContent = heading;
      setStatus('');
      frame.hidden = true;
      blankFrame();
      markWaiting();
      modal.removeAttribute('data-checkout-id');
      modal.removeAttribute('data-payment-provider');
      placeholder.textContent = texts.preparing;
      if (!modal.open) {
        if (typeof modal.showModal === 'function') modal.showModal();
        else modal.setAttribute('open', '');
      }
      doc.body.classList.add('checkout-modal-open');
    },

    /** Names the checkout on the modal, for the page's own tests and styles. */
    markCheckout(checkoutId, provider) {
      if (checkoutId) modal.setAttribute('data-checkout-id', checkoutId);
      modal.setAttribute('data-payment-provider', provider);
    },

    /** Loads the provider's payment page into the frame. */
    showFrame(url) {
      setStatus('');
      placeholder.textContent = texts.loading;
      markWaiting();
      frame.hidden = false;
      frame.setAttribute('src', url);
    },

    /** The frame's address after a load, or "" when the frame is blank. */
    loadedSource() {
      const src = frame.getAttribute('src');
      return !src || src === 'about:blank' ? '' : src;
    },

    /** Marks the frame loaded after a load of a page. */
    markLoaded() {
      frameWrap.setAttribute('data-frame-loaded', 'true');
      frameWrap.classList.remove('is-waiting');
      frameWrap.classList.add('is-loaded');
      setStatus('');
    },

    /** The address the frame shows, or null while it shows another origin. */
    frameAddress() {
      try {
        return frame.contentWindow.location.href;
      } catch {
        return null;
      }
    },

    /** Covers the frame with a placeholder line while the payment is confirmed. */
    showWaiting(text) {
      frameWrap.classList.add('is-waiting');
      placeholder.textContent = text;
    },

    /**
     * The confirmation's outcome is the modal's one line: the frame area's
     * placeholder makes way for it.
     */
    showOutcome(text) {
      setStatus(text);
      placeholder.textContent = '';
    },

    close() {
      if (modal.open) {
        if (typeof modal.close === 'function') modal.close();
        else modal.removeAttribute('open');
      }
      forgetClosed();
    },

    /** Binds the close controls, the backdrop, the Tab wrap and the frame's loads. */
    bind(onFrameLoad) {
      for (const control of doc.querySelectorAll('[data-checkout-close]')) {
        control.addEventListener('click', (event) => {
          event.preventDefault();
          this.close();
        });
      }
      modal.addEventListener('close', forgetClosed);
      modal.addEventListener('click', (event) => {
        if (event.target === modal) this.close();
      });
      // Tab stays in the open checkout instead of leaving for the browser's own controls.
      modal.addEventListener('keydown', (event) => keepTabInside(event, modal));
      frame.addEventListener('load', onFrameLoad);
    },
  };
}
