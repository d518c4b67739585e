// Stand-in for an OpenAI-compatible model server: GET /v1/models and
// POST /v1/chat/completions, streamed (server-sent events, "data: [DONE]") or
// not. The answer repeats the last user message word by word, one piece every
// `interval` ms (0: as fast as the connection takes them). Markers in the last
// user message: [[status-NNN]] answers that status, [[break]] drops the
// connection after a few pieces, [[long]] streams a long answer ([[long-N]]:
// N pieces), [[hang]] never answers at all. GET /__stats counts requests,
// streams open and streams that the client closed before the end (what a
// cancelled proxy leaves behind).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen, readBody, runFromCommandLine, sendJson } from './common.mjs';

export const API_KEY = 'standin-upstream-key';

export async function startOpenAIUpstream({ port = 0, interval = 10, apiKey = API_KEY } = {}) {
  const stats = { requests: 0, open: 0, completed: 0, closedEarly: 0, models: [], lastBody: null };
  const standin = await listen(async (req, res) => {
    const url = new URL(req.url, 'http://standin');
    if (req.method === 'GET' && url.pathname === '/__stats') return sendJson(res, 200, stats);
    if (apiKey && req.headers.authorization !== `Bearer ${apiKey}`)
      return sendJson(res, 401, { error: { message: 'Incorrect API key provided.', type: 'invalid_request_error' } });
    if (req.method === 'GET' && url.pathname === '/v1/models')
      return sendJson(res, 200, { object: 'list', data: [{ id: 'upstream-large', object: 'model' }] });
    if (req.method !== 'POST' || url.pathname !== '/v1/chat/completions') return sendJson(res, 404, { error: { message: 'not found' } });

    const body = JSON.parse(await readBody(req));
    stats.requests++;
    stats.models.push(body.model);
    stats.lastBody = body;
    const last = [...body.messages].reverse().find((m) => m.role === 'user');
    const text = typeof last?.content === 'string' ? last.content : (last?.content ?? []).filter((p) => p.type === 'text').map((p) => p.text).join(' ');
    if (text.includes('[[hang]]')) return;
    const status = /\[\[status-(\d{3})\]\]/.exec(text);
    if (status) return sendJson(res, Number(status[1]), { error: { message: `forced ${status[1]}`, type: 'server_error' } });
    let words = `Upstream says: ${text}`.split(/(?<=\s)/);
    const long = /\[\[long(?:-(\d+))?\]\]/.exec(text);
    if (long) words = Array.from({ length: Number(long[1] ?? 2000) }, (_, i) => `word${i} `);
    const id = `chatcmpl-standin-${stats.requests}`;
    if (!body.stream) {
      return sendJson(res, 200, {
        id, object: 'chat.completion', created: 0, model: body.model,
        choices: [{ index: 0, message: { role: 'assistant', content: words.join('') }, finish_reason: 'stop' }],
        usage: { prompt_tokens: 5, completion_tokens: words.length, total_tokens: 5 + words.length },
      });
    }
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    stats.open++;
    let finished = false;
    res.on('close', () => {
      stats.open--;
      if (!finished) stats.closedEarly++;
    });
    const send = (obj) => res.write(`data: ${JSON.stringify(obj)}\r\n\r\n`);
    send({ id, object: 'chat.completion.chunk', model: body.model, choices: [{ index: 0, delta: { role: 'assistant', content: '' }, finish_reason: null }] });
    for (let i = 0; i < words.length; i++) {
      if (res.destroyed) return;
      if (text.includes('[[break]]') && i === 3) {
        res.destroy();
        return;
      }
      await new Promise((r) => (interval > 0 ? setTimeout(r, interval) : setImmediate(r)));
      send({ id, object: 'chat.completion.chunk', model: body.model, choices: [{ index: 0, delta: { content: words[i] }, finish_reason: null }] });
    }
    send({ id, object: 'chat.completion.chunk', model: body.model, choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
    finished = true;
    stats.completed++;
    res.end('data: [DONE]\r\n\r\n');
  }, { port });
  return { ...standin, apiKey, baseUrl: `${standin.url}/v1`, stats };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runFromCommandLine(startOpenAIUpstream);
