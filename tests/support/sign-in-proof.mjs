// A desktop sign-in start as the window sends it: the address with its proof
// key's challenge, and the verifier the window kept for it. Tests compare the
// rest of the address as before and check that the two belong together.
import { createHash } from 'node:crypto';
import { SIGN_IN_VERIFIER_KEY } from '../../common/surface.mjs';

/**
 * Splits a sign-in start address into the address without its proof
 * (`code_challenge`, `code_challenge_method`) and whether that proof is the
 * S256 challenge of the verifier the page keeps in its session storage.
 * @param {import('playwright-core').Page} page the window that started the sign-in
 * @param {string} address
 */
export async function splitSignInProof(page, address) {
  const url = new URL(address);
  const challenge = url.searchParams.get('code_challenge');
  const method = url.searchParams.get('code_challenge_method');
  url.searchParams.delete('code_challenge');
  url.searchParams.delete('code_challenge_method');
  const verifier = await page.evaluate((key) => sessionStorage.getItem(key), SIGN_IN_VERIFIER_KEY);
  const bound = Boolean(verifier) && method === 'S256' && challenge === createHash('sha256').update(verifier).digest('base64url');
  return { address: url.href, bound };
}
