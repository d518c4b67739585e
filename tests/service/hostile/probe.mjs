// What the hostile-input suite watches in the service and says to it: its
// memory as the kernel counts it (/proc), whether it still answers, and raw
// bytes on a socket, for inputs no HTTP client would send.
import { readFileSync } from 'node:fs';
import net from 'node:net';

/** Resident memory now and at its peak, in KiB (VmRSS, VmHWM). */
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

/** Whether the service answers a plain request within `timeout` ms. */
export async function answers(origin, { timeout = 3000, localAddress } = {}) {
  try {
    const status = await rawStatus(origin, `GET /api/runtime HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`, { timeout, localAddress });
    return status === 200;
  } catch {
    return false;
  }
}

/**
 * Sends `bytes` on a fresh connection and answers the status of the first
 * response, or 0 when the connection closed without one; rejects on timeout.
 */
export function rawStatus(origin, bytes, { timeout = 5000, localAddress } = {}) {
  const { port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port: Number(port), host: '127.0.0.1', localAddress });
    let received = '';
    const done = (fn) => {
      clearTimeout(timer);
      socket.destroy();
      fn();
    };
    const timer = setTimeout(() => done(() => reject(new Error(`no answer within ${timeout} ms`))), timeout);
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (d) => {
      received += d.toString('latin1');
      const m = /^HTTP\/1\.[01] (\d{3})/.exec(received);
      if (m && received.includes('\r\n\r\n')) done(() => resolve(Number(m[1])));
    });
    socket.on('error', () => done(() => resolve(0)));
    socket.on('close', () => done(() => resolve(0)));
  });
}

/** Opens `count` connections that send nothing; answers them (destroy() each to close). */
export async function idleConnections(origin, count, { localAddress } = {}) {
  const { port } = new URL(origin);
  const sockets = [];
  for (let i = 0; i < count; i++) {
    const socket = net.connect({ port: Number(port), host: '127.0.0.1', localAddress });
    socket.on('error', () => {});
    await new Promise((resolve) => {
      socket.once('connect', resolve);
      socket.once('error', resolve);
      socket.once('close', resolve);
    });
    sockets.push(socket);
  }
  return sockets;
}

/** Runs `task(i)` for i in [0, count) with at most `width` running at once. */
export async function inParallel(count, width, task) {
  let next = 0;
  const workers = Array.from({ length: Math.min(width, count) }, async () => {
    while (next < count) await task(next++);
  });
  await Promise.all(workers);
}
