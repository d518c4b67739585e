// The client's one notice: a single element of class "toast" on the body,
// replaced by the next notice and gone after 3.6 seconds.

const TOAST_MS = 3600;
let timer = 0;

/**
 * Shows a notice. It is a polite live region unless `spoken` is false, for a
 * notice whose words the announcer says already.
 */
export function toast(message, { spoken = true } = {}) {
  document.querySelectorAll('body > .toast').forEach((node) => node.remove());
  clearTimeout(timer);
  const node = document.createElement('div');
  node.className = 'toast';
  if (spoken) node.setAttribute('role', 'status');
  node.textContent = String(message);
  document.body.append(node);
  timer = setTimeout(() => node.remove(), TOAST_MS);
  return node;
}
