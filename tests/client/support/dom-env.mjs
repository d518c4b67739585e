// Installs a jsdom window as the global environment before any client module
// is imported, as the bundle would see it in a page. Import this first.
import { JSDOM } from 'jsdom';

export const SITE_CONFIG = Object.freeze({ origin: 'https://corvix.test', domain: 'corvix.test', storageKeyPrefix: 'corvix.test' });

const dom = new JSDOM('<!doctype html><html><head></head><body></body></html>', {
  url: 'https://corvix.test/',
  pretendToBeVisual: true,
});

export const window = dom.window;

const GLOBALS = [
  'window', 'document', 'localStorage', 'location', 'navigator', 'HTMLElement', 'Node', 'Event', 'KeyboardEvent',
  'MouseEvent', 'CustomEvent', 'requestAnimationFrame', 'cancelAnimationFrame', 'getComputedStyle', 'innerWidth', 'innerHeight',
  'getSelection',
];
for (const name of GLOBALS) {
  Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true, writable: true });
}
globalThis.__SITE_CONFIG__ = SITE_CONFIG;

/** Loads page markup into the body. */
export function setBody(markup) {
  document.body.innerHTML = markup;
}

/** Resolves after the next animation frame has run. */
export function nextFrame() {
  return new Promise((resolve) => window.requestAnimationFrame(() => resolve()));
}
