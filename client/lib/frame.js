// Animation-frame helpers. Work that touches layout runs at most once per
// frame: callers ask for a frame and repeated asks before it fires coalesce.

export function requestFrame(callback) {
  if (typeof globalThis.requestAnimationFrame === 'function') return globalThis.requestAnimationFrame(callback);
  return setTimeout(() => callback(Date.now()), 16);
}

export function cancelFrame(handle) {
  if (typeof globalThis.cancelAnimationFrame === 'function') globalThis.cancelAnimationFrame(handle);
  else clearTimeout(handle);
}

/** Runs `callback` once on the next frame, however often `schedule` is called before it. */
export function frameCoalescer(callback) {
  let handle = 0;
  return {
    schedule() {
      if (handle) return;
      handle = requestFrame(() => {
        handle = 0;
        callback();
      });
    },
    /** Runs a pending callback now instead of on the frame. */
    flush() {
      if (!handle) return;
      cancelFrame(handle);
      handle = 0;
      callback();
    },
    cancel() {
      if (handle) cancelFrame(handle);
      handle = 0;
    },
    get pending() {
      return handle !== 0;
    },
  };
}
