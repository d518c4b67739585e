// Stand-ins for the payment providers' hosted checkout pages, on their own
// loopback origin. The Polar-style page returns the buyer to the site's
// return address with checkout_id added; the Creem-style page tells its
// embedding window that the checkout completed with a "creem-embed" message.

import http from 'node:http';

function checkoutPage(style, checkoutId, returnUrl) {
  const data = JSON.stringify({ style, checkoutId, returnUrl });
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${style} checkout</title></head>
<body>
<h1>Pay for ${checkoutId}</h1>
<button id="pay" type="button">Pay now</button>
<button id="pay-v2" type="button">Report with version 2</button>
<button id="return-other" type="button">Return for another checkout</button>
<script>
const info = ${data};
function returnTo(id) {
  const url = new URL(info.returnUrl);
  url.searchParams.set('checkout_id', id);
  url.searchParams.set('customer_session_token', 'cst_' + id);
  location.href = url.href;
}
function message(version) {
  parent.postMessage({ source: 'creem-embed', version, type: 'completed', checkoutId: info.checkoutId }, '*');
}
document.getElementById('pay').onclick = () => (info.style === 'creem' ? message(1) : returnTo(info.checkoutId));
document.getElementById('pay-v2').onclick = () => message(2);
document.getElementById('return-other').onclick = () => returnTo(info.checkoutId + '-other');
</script>
</body></html>`;
}

export async function startProviders() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const match = /^\/(polar|creem)\/([^/]+)$/.exec(url.pathname);
    if (!match) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(checkoutPage(match[1], decodeURIComponent(match[2]), url.searchParams.get('return') || ''));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    /** The hosted checkout address for a provider style and checkout id. */
    checkoutUrl(style, checkoutId, returnUrl) {
      return `${origin}/${style}/${encodeURIComponent(checkoutId)}?return=${encodeURIComponent(returnUrl)}`;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
