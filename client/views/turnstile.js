// The elements of the browser check: its published script, added to the head
// once, and the off-screen container its invisible widget renders into.

/** Adds a script element for `src` to the head; `onLoad` and `onError` report how it went. */
export function appendScript(src, onLoad, onError) {
  const script = document.createElement('script');
  script.src = src;
  script.async = true;
  script.defer = true;
  script.addEventListener('load', onLoad);
  script.addEventListener('error', onError);
  document.head.append(script);
}

/** The off-screen container of the invisible widget, made on first use. */
export function hiddenTurnstileContainer() {
  let container = document.querySelector('[data-turnstile-container="hidden"]');
  if (!container) {
    container = document.createElement('div');
    container.setAttribute('data-turnstile-container', 'hidden');
    container.setAttribute('aria-hidden', 'true');
    Object.assign(container.style, { position: 'fixed', left: '-9999px', bottom: '0' });
    document.body.append(container);
  }
  return container;
}
