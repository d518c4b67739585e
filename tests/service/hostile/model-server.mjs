// A model server that lies: an OpenAI-style chat completions endpoint whose
// answers carry what a broken or hostile server might send. The last user
// message picks the answer:
//   usage-max       a short answer whose usage counts are both 2^63 - 1
//   usage-negative  a short answer with negative usage counts
//   long-error      an error event of `errorBytes` bytes before any text
//   long-error-late one piece of text, then such an error event
// Anything else gets a short answer with honest usage.
import http from 'node:http';

export const MAX_INT64 = '9223372036854775807';

export async function startLyingModelServer({ errorBytes = 1_000_000 } = {}) {
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      const request = JSON.parse(body || '{}');
      const last = [...(request.messages ?? [])].reverse().find((m) => m.role === 'user');
      const prompt = typeof last?.content === 'string' ? last.content : '';
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      // Usage is written as raw text: a JSON writer in JavaScript cannot
      // spell a 64-bit count exactly.
      const send = (text) => res.write(`data: ${text}\n\n`);
      const chunk = (delta, finish = null) =>
        JSON.stringify({ id: 'x', object: 'chat.completion.chunk', choices: [{ index: 0, delta, finish_reason: finish }] });
      const error = JSON.stringify({ error: { message: 'E'.repeat(errorBytes), type: 'server_error' } });
      if (prompt.includes('long-error-late')) {
        send(chunk({ content: 'partial ' }));
        send(error);
      } else if (prompt.includes('long-error')) {
        send(error);
      } else {
        send(chunk({ role: 'assistant', content: 'hello' }));
        send(chunk({}, 'stop'));
        const usage = prompt.includes('usage-max')
          ? `{"prompt_tokens":${MAX_INT64},"completion_tokens":${MAX_INT64},"total_tokens":-2}`
          : prompt.includes('usage-negative')
            ? '{"prompt_tokens":-5,"completion_tokens":-7,"total_tokens":-12}'
            : '{"prompt_tokens":3,"completion_tokens":1,"total_tokens":4}';
        send(`{"id":"x","object":"chat.completion.chunk","choices":[],"usage":${usage}}`);
      }
      send('[DONE]');
      res.end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
