// The two floating controls (plan meter and feedback button) can be dragged
// anywhere in the viewport, or moved with the arrow keys while focused; their
// place is stored and kept, relative to the nearer edges, when the viewport
// changes.
import { clampFloating, describeFloating, resolveFloating, arrowStep } from '../lib/geometry.js';
import { frameCoalescer } from '../lib/frame.js';
import { readFloatingMap, persistFloatingPosition } from '../store/persistence.js';
import { refs } from '../views/refs.js';

export const DRAG_THRESHOLD = 5;

const CONTROLS = [
  { key: 'planMeter', ref: 'planMeter' },
  { key: 'feedbackBubble', ref: 'feedbackBubble' },
];

let installed = false;
let replaceAll = null;

export function viewportSize() {
  const root = document.documentElement;
  const pick = (a, b) => Math.max(1, Math.min(a || b, b || a) || 1);
  return { width: pick(globalThis.innerWidth, root.clientWidth), height: pick(globalThis.innerHeight, root.clientHeight) };
}

const sizeOf = (node) => {
  const rect = node.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
};

/** Places a control at (left, top), kept inside the viewport; stores it when asked. */
export function applyFloatingPosition(key, node, left, top, store) {
  const viewport = viewportSize();
  const size = sizeOf(node);
  const p = clampFloating(left, top, size, viewport);
  node.dataset.floatingDragged = 'true';
  Object.assign(node.style, { left: `${p.left}px`, top: `${p.top}px`, right: 'auto', bottom: 'auto' });
  if (store) persistFloatingPosition(key, describeFloating(p.left, p.top, size, viewport));
}

function restore(key, node) {
  const stored = readFloatingMap()[key];
  const p = resolveFloating(stored, sizeOf(node), viewportSize());
  if (p) applyFloatingPosition(key, node, p.left, p.top, true);
}

function makeDraggable(key, node) {
  node.setAttribute('draggable', 'false');
  node.addEventListener('dragstart', (event) => event.preventDefault());
  restore(key, node);
  let drag = null;
  let swallowClick = false;
  node.addEventListener(
    'click',
    (event) => {
      if (!swallowClick) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
  node.addEventListener('pointerdown', (event) => {
    if (event.button !== undefined && event.button !== 0 && event.button !== -1) return;
    const rect = node.getBoundingClientRect();
    drag = { pointer: event.pointerId, x: event.clientX, y: event.clientY, left: rect.left, top: rect.top, moved: false };
    try {
      node.setPointerCapture(event.pointerId);
    } catch {
      /* capture is optional */
    }
  });
  node.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
    drag.moved = true;
    node.classList.add('is-dragging');
    event.preventDefault();
    applyFloatingPosition(key, node, drag.left + dx, drag.top + dy, false);
  });
  const finish = (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    try {
      node.releasePointerCapture(event.pointerId);
    } catch {
      /* capture may already be gone */
    }
    node.classList.remove('is-dragging');
    if (drag.moved) {
      const rect = node.getBoundingClientRect();
      applyFloatingPosition(key, node, rect.left, rect.top, true);
      // The click that ends a drag must neither follow the link nor open the form.
      swallowClick = true;
      setTimeout(() => {
        swallowClick = false;
      }, 0);
    }
    drag = null;
  };
  node.addEventListener('pointerup', finish);
  node.addEventListener('pointercancel', finish);
  // The arrows move the focused control within the same bounds as a drag, and store it.
  node.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const step = arrowStep(event.key, event.shiftKey);
    if (!step) return;
    event.preventDefault();
    const rect = node.getBoundingClientRect();
    applyFloatingPosition(key, node, rect.left + step.dx, rect.top + step.dy, true);
  });
}

export function installFloatingControlDrag() {
  const present = CONTROLS.map((c) => ({ ...c, node: refs[c.ref] })).filter((c) => c.node);
  for (const control of present) makeDraggable(control.key, control.node);
  const frame = frameCoalescer(() => {
    const map = readFloatingMap();
    for (const { key, node } of present) {
      if (node.dataset.floatingDragged !== 'true') continue;
      const p = resolveFloating(map[key], sizeOf(node), viewportSize());
      const rect = node.getBoundingClientRect();
      applyFloatingPosition(key, node, p ? p.left : rect.left, p ? p.top : rect.top, true);
    }
  });
  replaceAll = () => {
    frame.cancel();
    frame.schedule();
  };
  globalThis.addEventListener('resize', replaceAll);
  globalThis.addEventListener('orientationchange', replaceAll);
  globalThis.visualViewport?.addEventListener('resize', replaceAll);
  globalThis.visualViewport?.addEventListener('scroll', replaceAll);
  installed = true;
  replaceAll();
}

/** Puts the controls back where the style sheet places them and forgets that they were dragged. */
export function resetFloatingControls() {
  for (const { ref } of CONTROLS) {
    const node = refs[ref];
    if (!node) continue;
    delete node.dataset.floatingDragged;
    for (const side of ['left', 'top', 'right', 'bottom']) node.style.removeProperty(side);
  }
}

/** Re-places the dragged controls on the next frame (after the meter changed size). */
export function syncFloatingControlsToViewport() {
  if (installed && replaceAll) replaceAll();
}
