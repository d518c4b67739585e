// The client's one notice: a single element of class "toast" on the body,
// replaced by the next notice and gone after 3.6 seconds.

const TOAST_MS = 3600;
let timer = 0;

/**
 * Shows a notice. It is a polite live region; with `spoken` false (a notice
 * whose words the announcer says already) it is left out of the accessibility
 * tree instead, so it is neither read twice nor content outside a landmark.
 */
export function toast(message, { spoken = true } = {}) {
  document.querySelectorAll('body > .toast').forEach((node) => node.remove());
  clearTimeout(timer);
  const node = document.createElement('div');
  node.className = 'toast';
  node.setAttribute(spoken ? 'role' : 'aria-hidden', spoken ? 'status' : 'true');
  node.textContent = String(message);
  document.body.append(node);
  timer = setTimeout(() => node.remove(), TOAST_MS);
  return node;
}
