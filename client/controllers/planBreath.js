// The plan meter's breath. The style sheet gives the meter a few breaths
// (--plan-breaths); here they are replayed whenever the meter shows something
// new, and paused while nobody is looking: the window hidden (minimised) or
// not focused, or no input for a while. Once the breaths are spent the meter
// rests, so an idle page draws nothing and costs no processor time.
import { refs } from '../views/refs.js';

/** Input within this many milliseconds counts as someone at the window. */
export const ACTIVE_MS = 30000;

const INPUT_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'];
const PAUSED = 'is-breath-paused';

let installed = false;
let lastInput = 0;
let shown = null;
let recheck = 0;

const now = () => globalThis.performance.now();
const animationsOf = (meter) => (typeof meter.getAnimations === 'function' ? meter.getAnimations({ subtree: true }) : []);
const breathing = (meter) => animationsOf(meter).some((a) => a.playState === 'running' || a.playState === 'paused');

function someoneLooking() {
  if (document.visibilityState === 'hidden') return false;
  if (typeof document.hasFocus === 'function' && !document.hasFocus()) return false;
  return now() - lastInput < ACTIVE_MS;
}

/** Pauses or resumes the breath; while it runs, looks again when the last input grows old. */
function sync() {
  const meter = refs.planMeter;
  if (!meter) return;
  const run = someoneLooking();
  meter.classList.toggle(PAUSED, !run);
  if (!run || recheck || !breathing(meter)) return;
  recheck = setTimeout(() => {
    recheck = 0;
    sync();
  }, Math.max(0, ACTIVE_MS - (now() - lastInput)) + 50);
}

function onInput() {
  lastInput = now();
  if (refs.planMeter?.classList.contains(PAUSED)) sync();
}

/** Starts watching visibility, focus and input; opening the page counts as input. */
export function installPlanBreath() {
  if (installed) return;
  installed = true;
  lastInput = now();
  document.addEventListener('visibilitychange', sync);
  globalThis.addEventListener('focus', sync);
  globalThis.addEventListener('blur', sync);
  for (const type of INPUT_EVENTS) globalThis.addEventListener(type, onInput, { capture: true, passive: true });
  sync();
}

/** Replays the breath from its start when `what` (what the meter shows) changed. */
export function breatheOnChange(what) {
  if (what === shown) return;
  shown = what;
  const meter = refs.planMeter;
  if (!meter) return;
  for (const animation of animationsOf(meter)) animation.currentTime = 0;
  sync();
}
