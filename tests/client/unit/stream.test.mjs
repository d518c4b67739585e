// The chat answer's event stream: packet parsing, framing fed in every
// possible split, and the quota headers of a success answer.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { parsePacket, handlePacket, createPacketSplitter, readEventStream } from '../../../client/lib/sse.js';
import { readCorvixHeader, quotaMessages, remainingFromHeaders } from '../../../client/lib/quota.js';

function collect() {
  const seen = [];
  return {
    seen,
    handlers: {
      onMeta: (m) => seen.push(['meta', m]),
      onToken: (t) => seen.push(['token', t]),
      onError: (e) => seen.push(['error', e]),
    },
  };
}

describe('packets', () => {
  for (const [name, packet, expected] of [
    ['bare word is literal text', 'event: token\ndata: hello', [['token', 'hello']]],
    ['JSON string loses its quotes', 'event: token\ndata: "hello"', [['token', 'hello']]],
    ['object gives its token field', 'event: token\ndata: {"token":"hi"}', [['token', 'hi']]],
    ['object without token gives empty text', 'event: token\ndata: {"x":1}', [['token', '']]],
    ['data lines joined by line feeds', 'event: token\ndata: a\ndata:   b', [['token', 'a\nb']]],
    ['the last event line wins', 'event: meta\nevent: token\ndata: "x"', [['token', 'x']]],
    ['carriage returns before line feeds are dropped', 'event: token\r\ndata: "x"\r', [['token', 'x']]],
    ['meta', 'event: meta\ndata: {"model":"ruva-v4.6"}', [['meta', { model: 'ruva-v4.6' }]]],
    ['error', 'event: error\ndata: {"message":"bad"}', [['error', { message: 'bad' }]]],
    ['error without an object', 'event: error\ndata: boom', [['error', {}]]],
    ['[DONE] is ignored', 'event: token\ndata: [DONE]', []],
    ['empty data is ignored', 'event: token\ndata:', []],
    ['default event "message" is ignored', 'data: "x"', []],
    ['unknown event is ignored', 'event: ping\ndata: "x"', []],
  ]) {
    test(name, () => {
      const { seen, handlers } = collect();
      handlePacket(packet, handlers);
      assert.deepEqual(seen, expected);
    });
  }

  test('parsePacket gives null without data', () => assert.equal(parsePacket('event: token'), null));
});

describe('framing', () => {
  const body = 'event: token\ndata: "a"\n\nevent: token\ndata: "é✓"\n\nevent: meta\ndata: {"mode":"code"}\n\n';

  test('the same packets come out wherever the text is split', () => {
    const whole = createPacketSplitter();
    const expected = [...whole.push(body), ...whole.end()];
    assert.equal(expected.length, 3);
    for (let cut = 0; cut <= body.length; cut += 1) {
      const splitter = createPacketSplitter();
      const packets = [...splitter.push(body.slice(0, cut)), ...splitter.push(body.slice(cut)), ...splitter.end()];
      assert.deepEqual(packets, expected, `cut at ${cut}`);
    }
  });

  function responseOf(chunks) {
    const stream = new ReadableStream({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(chunk);
        controller.close();
      },
    });
    return new Response(stream);
  }

  test('bytes split inside a character are joined, at every split position', async () => {
    const bytes = new TextEncoder().encode(body);
    for (let cut = 1; cut < bytes.length; cut += 1) {
      const { seen, handlers } = collect();
      await readEventStream(responseOf([bytes.slice(0, cut), bytes.slice(cut)]), handlers);
      assert.deepEqual(seen, [['token', 'a'], ['token', 'é✓'], ['meta', { mode: 'code' }]], `cut at ${cut}`);
    }
  });

  test('CRLF-separated packets arrive as one packet at the end of the body', async () => {
    const { seen, handlers } = collect();
    const crlf = 'event: token\r\ndata: "a"\r\n\r\nevent: token\r\ndata: "b"\r\n\r\n';
    await readEventStream(responseOf([new TextEncoder().encode(crlf)]), handlers);
    // One packet: its last event line and both data lines.
    assert.deepEqual(seen, [['token', '"a"\n"b"']]);
  });

  test('a final packet without the blank line still counts', async () => {
    const { seen, handlers } = collect();
    await readEventStream(responseOf([new TextEncoder().encode('event: token\ndata: "end"')]), handlers);
    assert.deepEqual(seen, [['token', 'end']]);
  });

  test('a failing body rejects', async () => {
    let pulls = 0;
    const stream = new ReadableStream({
      pull(controller) {
        pulls += 1;
        if (pulls === 1) controller.enqueue(new TextEncoder().encode('event: token\ndata: "a"\n\n'));
        else controller.error(new TypeError('network error'));
      },
    });
    const { seen, handlers } = collect();
    await assert.rejects(readEventStream(new Response(stream), handlers), TypeError);
    assert.deepEqual(seen, [['token', 'a']]);
  });
});

describe('quota headers', () => {
  const headers = (entries) => new Headers(entries);
  for (const [name, entries, mode, expected] of [
    ['guest count', { 'X-Corvix-Guest-Remaining': '3' }, 'agent', ['3 complimentary messages remaining.']],
    ['guest count under the older prefix', { 'X-Ruva5-Guest-Remaining': '1' }, 'agent', ['1 complimentary message remaining.']],
    ['empty new header falls back to the old', { 'X-Corvix-Guest-Remaining': '', 'X-Ruva5-Guest-Remaining': '2' }, 'agent', ['2 complimentary messages remaining.']],
    ['account count without a plan', { 'X-Corvix-Account-Remaining': '5' }, 'agent', ['5 account messages remaining.']],
    ['account count with a plan is not shown', { 'X-Corvix-Account-Remaining': '5', 'X-Corvix-Plan': 'orlen' }, 'agent', []],
    ['code credits in code mode', { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Code-Remaining': '1', 'X-Corvix-Agent-Remaining': '9' }, 'code', ['1 corvix Code credit remaining this period.']],
    ['agent credits elsewhere', { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Agent-Remaining': '0' }, 'agent', ['0 Agent credits remaining this period.']],
    ['plan without a count for the mode', { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Agent-Remaining': '4' }, 'code', []],
    ['negative or unreadable counts', { 'X-Corvix-Guest-Remaining': '-1', 'X-Corvix-Account-Remaining': 'many' }, 'agent', []],
    ['in table order', { 'X-Corvix-Guest-Remaining': '2', 'X-Corvix-Account-Remaining': '4' }, 'agent', ['2 complimentary messages remaining.', '4 account messages remaining.']],
  ]) {
    test(name, () => assert.deepEqual(quotaMessages(headers(entries), mode), expected));
  }

  test('readCorvixHeader gives null when absent', () => assert.equal(readCorvixHeader(new Headers(), 'Plan'), null));

  // The counts the account panel takes over: a plan's, and only readable ones.
  for (const [name, entries, expected] of [
    ['both counts of a plan', { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Agent-Remaining': '49', 'X-Ruva5-Code-Remaining': '7' }, { agentCredits: 49, ruvaCodeCredits: 7 }],
    ['no plan header: nothing about a plan', { 'X-Corvix-Agent-Remaining': '49', 'X-Corvix-Account-Remaining': '3' }, {}],
    ['unreadable counts are left out', { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Agent-Remaining': 'lots', 'X-Corvix-Code-Remaining': '-2' }, {}],
  ]) {
    test(`remaining counts: ${name}`, () => assert.deepEqual(remainingFromHeaders(headers(entries)), expected));
  }
});
