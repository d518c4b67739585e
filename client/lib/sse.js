// The chat answer's event stream. Packets are separated by two bare line
// feeds; each packet has optional "event:" lines (the last wins) and "data:"
// lines joined by line feeds. Splitting is kept apart from reading so it can be
// fed bytes split at any position.

/**
 * Parses one packet into its event name and data, or null when it carries no
 * data (empty, or the end marker "[DONE]").
 * @returns {{ event: string, data: unknown } | null}
 */
export function parsePacket(packet) {
  let event = 'message';
  const data = [];
  for (const raw of String(packet).split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line.startsWith('event:')) event = line.slice(6).trim();
    else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^\s+/, ''));
  }
  const text = data.join('\n');
  if (text === '' || text === '[DONE]') return null;
  try {
    return { event, data: JSON.parse(text) };
  } catch {
    return { event, data: text };
  }
}

/**
 * Hands one packet to the matching handler: "meta", "token" and "error";
 * every other event name is ignored.
 */
export function handlePacket(packet, handlers) {
  const parsed = parsePacket(packet);
  if (!parsed) return;
  const { event, data } = parsed;
  if (event === 'meta') {
    if (data && typeof data === 'object') handlers.onMeta?.(data);
  } else if (event === 'token') {
    const piece = typeof data === 'string' ? data : data && typeof data === 'object' ? data.token : undefined;
    handlers.onToken?.(typeof piece === 'string' ? piece : piece == null ? '' : String(piece));
  } else if (event === 'error') {
    handlers.onError?.(data && typeof data === 'object' ? data : {});
  }
}

/**
 * Cuts decoded text into packets. `push` takes the next piece and returns the
 * complete packets it closed; `end` returns what remains when it holds more
 * than white space.
 */
export function createPacketSplitter() {
  let buffer = '';
  return {
    push(text) {
      buffer += text;
      const packets = [];
      let cut = buffer.indexOf('\n\n');
      while (cut !== -1) {
        packets.push(buffer.slice(0, cut));
        buffer = buffer.slice(cut + 2);
        cut = buffer.indexOf('\n\n');
      }
      return packets;
    },
    end() {
      const rest = buffer;
      buffer = '';
      return rest.trim() ? [rest] : [];
    },
  };
}

/**
 * Reads a whole event-stream body, calling the handlers packet by packet.
 * Resolves when the body ends; rejects when reading fails or is cancelled.
 */
export async function readEventStream(response, handlers) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  const splitter = createPacketSplitter();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    for (const packet of splitter.push(decoder.decode(value, { stream: true }))) handlePacket(packet, handlers);
  }
  const tail = decoder.decode();
  for (const packet of splitter.push(tail)) handlePacket(packet, handlers);
  for (const packet of splitter.end()) handlePacket(packet, handlers);
}
