// Stand-ins for the two payment providers, each with its API and a hosted
// checkout page that returns the buyer to the success address with the keys
// that provider sends:
//   Polar style: POST /v1/checkouts/ (Bearer token) -> {id, url, status};
//     GET /v1/checkouts/{id} -> status "open", then "confirmed" for
//     `pendingPolls` reads after payment, then "succeeded"; the return goes to
//     success_url with "{CHECKOUT_ID}" replaced.
//   Creem style: POST /v1/checkouts (x-api-key) -> {id, checkout_url, status};
//     GET /v1/checkouts?checkout_id= -> status "pending" or "completed"; the
//     return adds checkout_id, order_id, customer_id, subscription_id,
//     product_id, request_id and a signature: the SHA-256 hex of the
//     "key=value" pairs joined by "|" with "salt=API_KEY" last.
// The checkout page has a "Pay" button (id "pay"); GET .../pay?checkout=ID
// pays without a page. Shown inside a frame, the Creem-style page pays and
// tells its embedding window {source: "creem-embed", version: 1, type:
// "completed", checkoutId} instead of returning, as Creem's embedded checkout
// does. POST /__config sets {pendingPolls}.
import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen, readBody, runFromCommandLine, sendJson } from './common.mjs';

export const POLAR_TOKEN = 'standin-polar-token';
export const CREEM_KEY = 'standin-creem-key';

const id = (prefix) => `${prefix}_${randomBytes(9).toString('base64url')}`;

export function creemSignature(pairs, apiKey) {
  const data = [...pairs.filter(([, v]) => v), ['salt', apiKey]].map(([k, v]) => `${k}=${v}`).join('|');
  return createHash('sha256').update(data).digest('hex');
}

function page(title, checkoutId, action) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head>
<body><main><h1>${title}</h1><p>Checkout ${checkoutId}</p>
<form method="get" action="${action}"><input type="hidden" name="checkout" value="${checkoutId}">
<input type="hidden" name="embedded" value="">
<button id="pay" type="submit">Pay</button></form></main>
<script>if (window.parent !== window) document.querySelector('[name=embedded]').value = '1';</script>
</body></html>`;
}

function embeddedDone(checkoutId) {
  const message = JSON.stringify({ source: 'creem-embed', version: 1, type: 'completed', checkoutId });
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Payment complete</title></head>
<body><main><h1>Payment complete</h1></main><script>parent.postMessage(${message.replaceAll('<', '\\u003c')}, '*');</script></body></html>`;
}

export async function startPaymentStandin({ port = 0, polarToken = POLAR_TOKEN, creemKey = CREEM_KEY } = {}) {
  const checkouts = new Map();
  const config = { pendingPolls: 0 };
  const calls = [];
  let base;

  const pay = (c) => {
    c.paid = true;
    c.pendingLeft = config.pendingPolls;
    if (c.provider === 'polar') return c.successUrl.replaceAll('{CHECKOUT_ID}', c.id);
    const pairs = [
      ['checkout_id', c.id],
      ['order_id', id('ord')],
      ['customer_id', id('cust')],
      ['subscription_id', id('sub')],
      ['product_id', c.product],
      ['request_id', c.requestId ?? ''],
    ].filter(([, v]) => v);
    const target = new URL(c.successUrl);
    for (const [k, v] of pairs) target.searchParams.set(k, v);
    target.searchParams.set('signature', creemSignature(pairs, creemKey));
    return target.href;
  };

  const standin = await listen(async (req, res) => {
    const url = new URL(req.url, 'http://standin');
    calls.push(`${req.method} ${url.pathname}`);
    if (req.method === 'POST' && url.pathname === '/__config') {
      Object.assign(config, JSON.parse(await readBody(req)));
      return sendJson(res, 200, config);
    }
    if (req.method === 'GET' && url.pathname === '/__checkouts') return sendJson(res, 200, [...checkouts.values()]);

    // Polar style.
    if (url.pathname === '/polar/v1/checkouts/' && req.method === 'POST') {
      if (req.headers.authorization !== `Bearer ${polarToken}`) return sendJson(res, 401, { detail: 'unauthorized' });
      const body = JSON.parse(await readBody(req));
      const c = { provider: 'polar', id: id('polar_co'), product: body.products?.[0], successUrl: body.success_url, metadata: body.metadata, paid: false };
      checkouts.set(c.id, c);
      return sendJson(res, 201, { id: c.id, url: `${base}/polar/checkout/${c.id}`, status: 'open', metadata: c.metadata });
    }
    if (url.pathname.startsWith('/polar/v1/checkouts/') && req.method === 'GET') {
      if (req.headers.authorization !== `Bearer ${polarToken}`) return sendJson(res, 401, { detail: 'unauthorized' });
      const c = checkouts.get(url.pathname.split('/').pop());
      if (!c || c.provider !== 'polar') return sendJson(res, 404, { detail: 'not found' });
      let status = 'open';
      if (c.paid) status = c.pendingLeft-- > 0 ? 'confirmed' : 'succeeded';
      return sendJson(res, 200, { id: c.id, status, metadata: c.metadata, product_id: c.product });
    }
    if (url.pathname.startsWith('/polar/checkout/') && req.method === 'GET') {
      const c = checkouts.get(url.pathname.split('/').pop());
      if (!c) return sendJson(res, 404, { detail: 'not found' });
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end(page('Polar checkout', c.id, '/polar/pay'));
    }

    // Creem style.
    if (url.pathname === '/creem/v1/checkouts' && req.method === 'POST') {
      if (req.headers['x-api-key'] !== creemKey) return sendJson(res, 403, { message: 'forbidden' });
      const body = JSON.parse(await readBody(req));
      const c = { provider: 'creem', id: id('ch'), product: body.product_id, successUrl: body.success_url, requestId: body.request_id, metadata: body.metadata, paid: false };
      checkouts.set(c.id, c);
      return sendJson(res, 200, { id: c.id, checkout_url: `${base}/creem/checkout/${c.id}`, status: 'pending', request_id: c.requestId });
    }
    if (url.pathname === '/creem/v1/checkouts' && req.method === 'GET') {
      if (req.headers['x-api-key'] !== creemKey) return sendJson(res, 403, { message: 'forbidden' });
      const c = checkouts.get(url.searchParams.get('checkout_id'));
      if (!c || c.provider !== 'creem') return sendJson(res, 404, { message: 'not found' });
      let status = 'pending';
      if (c.paid) status = c.pendingLeft-- > 0 ? 'processing' : 'completed';
      return sendJson(res, 200, { id: c.id, status, request_id: c.requestId, product: { id: c.product }, metadata: c.metadata });
    }
    if (url.pathname.startsWith('/creem/checkout/') && req.method === 'GET') {
      const c = checkouts.get(url.pathname.split('/').pop());
      if (!c) return sendJson(res, 404, { message: 'not found' });
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end(page('Creem checkout', c.id, '/creem/pay'));
    }

    if ((url.pathname === '/polar/pay' || url.pathname === '/creem/pay') && req.method === 'GET') {
      const c = checkouts.get(url.searchParams.get('checkout'));
      if (!c) return sendJson(res, 404, { message: 'not found' });
      const back = pay(c);
      if (c.provider === 'creem' && url.searchParams.get('embedded') === '1') {
        res.writeHead(200, { 'content-type': 'text/html' });
        return res.end(embeddedDone(c.id));
      }
      res.writeHead(302, { location: back });
      return res.end();
    }
    sendJson(res, 404, { message: 'not found' });
  }, { port });
  base = standin.url;
  return {
    ...standin,
    polarApiUrl: `${standin.url}/polar/v1`,
    polarToken,
    creemApiUrl: `${standin.url}/creem/v1`,
    creemKey,
    checkouts,
    calls,
    configure: (c) => Object.assign(config, c),
    // Pays a checkout the way the hosted page does; answers the return address.
    pay: (checkoutId) => pay(checkouts.get(checkoutId)),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runFromCommandLine(startPaymentStandin);
