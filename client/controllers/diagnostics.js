// The diagnostics object: the one global the client leaves on the page, so
// anyone inspecting it can see how far the start got.

const NAME = '__ruva5Diagnostics';

/** The live diagnostics object (created on first use; an existing one is kept). */
export function diagnostics() {
  const current = globalThis[NAME];
  if (current && typeof current === 'object') return current;
  const created = {};
  globalThis[NAME] = created;
  return created;
}

/** After the element check: a new object keeping every field, with the boot fields reset. */
export function resetDiagnostics(surface) {
  globalThis[NAME] = {
    ...diagnostics(),
    surface,
    booted: false,
    loadedChats: 0,
    currentChatId: '',
    sanitizedLegacyReplies: 0,
    initError: '',
  };
  return globalThis[NAME];
}
