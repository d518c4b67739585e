// JSON nested tens of thousands deep, where the service once copied and
// dumped it recursively: an analytics event's metadata, and an extra member of
// a public API message (on its way to the model server). Each must be refused
// with 400 and the usual error shape.
export const DEPTH = 60_000;

const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);

/** The attacks: { what, path, body, headers }. */
export function deepJsonAttacks({ apiKey }) {
  const deep = nested(DEPTH);
  return [
    {
      what: 'analytics metadata',
      path: '/api/analytics/events',
      body: `{"events":[{"id":"deep-1","eventName":"x","metadata":{"a":${deep}}}]}`,
    },
    {
      what: 'a public API message member',
      path: '/api/v1/chat/completions',
      headers: { authorization: `Bearer ${apiKey}` },
      body: `{"model":"ruva-v5","messages":[{"role":"user","content":"hi","extra":${deep}}]}`,
    },
    { what: 'a chat message', path: '/api/chat', body: `{"messages":[{"role":"user","content":"hi","x":${deep}}]}` },
    { what: 'a single client event', path: '/api/analytics', body: `{"name":"x","properties":${nested(5000)}}` },
  ];
}
