// The desktop sign-in completion page. The shell opens it in its main window
// with the one-time code and the return path of a sign-in finished in the
// user's browser; the page trades the code, with the verifier this window
// kept when it started the sign-in, for the signed-in session of the web view
// and replaces itself with the return path, on the desktop surface.

import { desktopAddress, forgetSignInVerifier, keptSignInVerifier } from '../../../common/surface.mjs';
import { isSuccess, readJsonObject } from '../shared/page.mjs';

export const TEXTS = {
  missingCode: 'Sign-in code is missing. Open Workspace and try Google login again.',
  signedIn: 'Signed in. Opening Workspace...',
  expired: 'Desktop sign-in expired. Start Google login again from corvix.',
  failed: 'Desktop sign-in could not finish. Open Workspace and try again.',
};

export const RETURN_PATH_LIMIT = 500;

/** The workspace on the desktop surface. */
const WORKSPACE = '/?surface=desktop';

/**
 * The path to open after sign-in: a same-site absolute path, never a
 * protocol-relative address and never back into the sign-in endpoints.
 * @param {unknown} value
 */
export function safeReturnPath(value) {
  if (typeof value !== 'string' || value === '') return '/';
  if (!value.startsWith('/') || value.startsWith('//')) return '/';
  if (value.startsWith('/api/auth/')) return '/';
  return value.slice(0, RETURN_PATH_LIMIT);
}

/**
 * Where the window goes: the return path on this origin with surface=desktop,
 * or the workspace when the path resolves to another origin.
 * @param {string} returnPath the result of safeReturnPath
 * @param {string} origin the page's origin
 */
export function desktopTarget(returnPath, origin) {
  return desktopAddress(returnPath, origin) ?? WORKSPACE;
}

/** @param {Window & typeof globalThis} win */
export async function startDesktopCallback(win) {
  const doc = win.document;
  const query = new URLSearchParams(win.location.search);
  const code = query.get('code') || '';
  const target = desktopTarget(safeReturnPath(query.get('return_to') ?? '/'), win.location.origin);

  for (const id of ['brandLink', 'workspaceLink']) {
    const link = doc.getElementById(id);
    if (link) link.setAttribute('href', target);
  }
  const status = doc.getElementById('status');
  const show = (text, isError) => {
    if (!status) return;
    status.textContent = text;
    status.classList.toggle('is-error', isError);
  };

  if (!code) {
    show(TEXTS.missingCode, true);
    return;
  }
  try {
    const response = await win.fetch('/api/auth/desktop/exchange', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      credentials: 'same-origin',
      cache: 'no-store',
      body: JSON.stringify({ code, codeVerifier: keptSignInVerifier(win) }),
    });
    const answer = await readJsonObject(response);
    if (isSuccess(response.status) && answer.authenticated === true) {
      forgetSignInVerifier(win);
      show(TEXTS.signedIn, false);
      win.location.replace(target);
      return;
    }
    show(typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.expired, true);
  } catch {
    show(TEXTS.failed, true);
  }
}
