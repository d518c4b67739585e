// Stand-in for Google's OAuth 2.0 authorization-code flow: the authorization
// endpoint (consent granted at once for the profile set with POST /__profile),
// the token endpoint (client id and secret, redirect_uri and PKCE S256
// checked; codes single use) and the userinfo endpoint (Bearer token).
import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen, readBody, runFromCommandLine, sendJson } from './common.mjs';

export const CLIENT_ID = 'standin-client.apps.example';
export const CLIENT_SECRET = 'standin-client-secret';

const b64url = (buf) => buf.toString('base64url');

export async function startGoogleStandin({ port = 0, clientId = CLIENT_ID, clientSecret = CLIENT_SECRET } = {}) {
  let profile = { sub: '100000000000000000001', email: 'person@example.com', email_verified: true, name: 'Test Person', picture: 'https://images.example/avatar.png' };
  const codes = new Map();
  const tokens = new Map();
  const stats = { authorize: 0, token: 0, tokenRejected: 0, userinfo: 0 };

  const standin = await listen(async (req, res) => {
    const url = new URL(req.url, 'http://standin');
    if (req.method === 'POST' && url.pathname === '/__profile') {
      profile = { email_verified: true, ...JSON.parse(await readBody(req)) };
      return sendJson(res, 200, { ok: true });
    }
    if (req.method === 'GET' && url.pathname === '/__stats') return sendJson(res, 200, stats);
    if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
      stats.authorize++;
      const q = url.searchParams;
      const redirect = q.get('redirect_uri');
      if (q.get('client_id') !== clientId || q.get('response_type') !== 'code' || !redirect)
        return sendJson(res, 400, { error: 'invalid_request' });
      if (q.get('code_challenge_method') !== 'S256' || !q.get('code_challenge'))
        return sendJson(res, 400, { error: 'invalid_request', error_description: 'PKCE S256 required' });
      const target = new URL(redirect);
      if (url.searchParams.get('deny') === '1') {
        target.searchParams.set('error', 'access_denied');
      } else {
        const code = b64url(randomBytes(24));
        codes.set(code, { redirect, challenge: q.get('code_challenge'), profile: { ...profile } });
        target.searchParams.set('code', code);
      }
      target.searchParams.set('state', q.get('state') ?? '');
      res.writeHead(302, { location: target.href });
      return res.end();
    }
    if (req.method === 'POST' && url.pathname === '/token') {
      stats.token++;
      const form = new URLSearchParams(await readBody(req));
      const grant = codes.get(form.get('code'));
      codes.delete(form.get('code'));
      const verifier = form.get('code_verifier') ?? '';
      const ok =
        grant &&
        form.get('grant_type') === 'authorization_code' &&
        form.get('client_id') === clientId &&
        form.get('client_secret') === clientSecret &&
        form.get('redirect_uri') === grant.redirect &&
        b64url(createHash('sha256').update(verifier).digest()) === grant.challenge;
      if (!ok) {
        stats.tokenRejected++;
        return sendJson(res, 400, { error: 'invalid_grant' });
      }
      const access = b64url(randomBytes(24));
      tokens.set(access, grant.profile);
      return sendJson(res, 200, { access_token: access, token_type: 'Bearer', expires_in: 3599, scope: 'openid email profile', id_token: 'unused' });
    }
    if (req.method === 'GET' && url.pathname === '/v1/userinfo') {
      stats.userinfo++;
      const auth = req.headers.authorization ?? '';
      const who = tokens.get(auth.replace(/^Bearer /, ''));
      if (!who) return sendJson(res, 401, { error: 'invalid_token' });
      return sendJson(res, 200, who);
    }
    sendJson(res, 404, { error: 'not found' });
  }, { port });

  return {
    ...standin,
    clientId,
    clientSecret,
    authUrl: `${standin.url}/o/oauth2/v2/auth`,
    tokenUrl: `${standin.url}/token`,
    userinfoUrl: `${standin.url}/v1/userinfo`,
    stats,
    setProfile: (p) => {
      profile = { email_verified: true, ...p };
    },
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runFromCommandLine(startGoogleStandin);
