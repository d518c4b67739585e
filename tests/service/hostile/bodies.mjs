// Clients that start a request body and do not finish it: one byte short of
// its length, stalled after its first byte, or sent a few bytes at a time.
import net from 'node:net';

const connect = (origin, localAddress) =>
  net.connect({ port: Number(new URL(origin).port), host: '127.0.0.1', localAddress });

const head = (path, length) =>
  `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: ${length}\r\n\r\n`;

/**
 * Opens `count` connections at once that each send a POST to `path` declaring
 * `length` bytes and then all but the last byte. Settles once every one has
 * handed over its bytes or been answered or closed; answers
 * [{ socket, status }] with the status of an answer, or null while the
 * service still waits for the last byte (destroy() each socket to close).
 */
export async function heldBodies(origin, path, length, count) {
  const filler = Buffer.alloc(length - 1, 0x20);
  const held = await Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const entry = { socket: connect(origin), status: null };
    let received = '';
    let settled = false;
    const settle = () => {
      if (!settled) resolve(entry);
      settled = true;
    };
    entry.socket.on('data', (d) => {
      received += d.toString('latin1');
      const m = /^HTTP\/1\.1 (\d{3})/.exec(received);
      if (m) {
        entry.status = Number(m[1]);
        settle();
      }
    });
    entry.socket.on('error', settle);
    entry.socket.on('close', settle);
    entry.socket.on('connect', () => {
      entry.socket.write(head(path, length));
      entry.socket.write(filler, settle);
    });
  })));
  // Answers already on their way arrive.
  await new Promise((resolve) => setTimeout(resolve, 300));
  return held;
}

/** Opens `count` connections that each send a head declaring 1,000 body bytes and one byte of it; answers the sockets. */
export async function stalledBodies(origin, count, { localAddress } = {}) {
  const sockets = [];
  for (let i = 0; i < count; i++) {
    const socket = connect(origin, localAddress);
    socket.on('error', () => {});
    await new Promise((resolve) => {
      socket.once('connect', () => socket.write(`${head('/api/analytics', 1000)}{`, resolve));
      socket.once('close', resolve);
    });
    sockets.push(socket);
  }
  return sockets;
}

/** Sends a body of `length` bytes `bytesPerTick` at a time every `tickMs`; resolves when the service closes the connection. */
export function trickledBody(origin, { bytesPerTick, tickMs, length }) {
  return new Promise((resolve) => {
    const socket = connect(origin);
    let timer;
    const done = () => {
      clearInterval(timer);
      socket.destroy();
      resolve();
    };
    socket.on('error', done);
    socket.on('close', done);
    socket.on('end', done);
    socket.on('connect', () => {
      socket.write(head('/api/analytics', length));
      timer = setInterval(() => socket.write(' '.repeat(bytesPerTick)), tickMs);
    });
  });
}
