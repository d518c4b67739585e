// The files of deploy/ on a test machine: the systemd unit's command line and
// settings, and the nginx site with this run's ports and certificate. The
// substitutions are the ones deploy/README.md lists; a file that no longer
// holds a text they replace is an error, so the two stay in step.
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');

/**
 * The deployment's files: the repository's deploy/ folder, or, with
 * CORVIX_DEPLOY_INSTALLED=1, where the service package installed them.
 */
export const deployFiles = process.env.CORVIX_DEPLOY_INSTALLED === '1'
  ? { unit: '/usr/lib/systemd/system/corvix@.service', nginxSite: '/usr/share/doc/corvix-service/examples/nginx/corvix.conf' }
  : { unit: path.join(root, 'deploy/corvix@.service'), nginxSite: path.join(root, 'deploy/nginx/corvix.conf') };

export function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** The unit's ExecStart words and Environment= settings. */
export function readUnit(text) {
  const exec = /^ExecStart=(.+)$/m.exec(text)[1].trim().split(/\s+/);
  const env = {};
  for (const m of text.matchAll(/^Environment=([A-Z_]+)=(.*)$/gm)) env[m[1]] = m[2].trim();
  return { exec, env };
}

/** The nginx site with this run's ports, certificate and instances (two upstream lines). */
export function siteFor(text, { tlsPort, httpPort, instances, cert, key }) {
  const swaps = [
    ['listen 443 ssl http2;', `listen 127.0.0.1:${tlsPort} ssl http2;`],
    ['listen [::]:443 ssl http2;', ''],
    ['listen 80;', `listen 127.0.0.1:${httpPort};`],
    ['listen [::]:80;', ''],
    ['/etc/ssl/corvix/fullchain.pem', cert],
    ['/etc/ssl/corvix/privkey.pem', key],
    ['server 127.0.0.1:8081 ', `server 127.0.0.1:${instances[0]} `],
    ['server 127.0.0.1:8082 ', `server 127.0.0.1:${instances[1] ?? instances[0]} `],
  ];
  let out = text;
  for (const [from, to] of swaps) {
    if (!out.includes(from)) throw new Error(`deploy/nginx/corvix.conf no longer holds "${from}": update deploy/README.md and tests/support/deploy.mjs`);
    out = out.replaceAll(from, to);
  }
  return out;
}

/**
 * nginx with the deploy site in front of `instances` (ports; one port stands
 * for both upstream lines), unprivileged, everything in `folder`.
 * Answers { child, origin } once it serves.
 */
export async function startNginx(folder, instances, { workerConnections = 1024 } = {}) {
  await mkdir(path.join(folder, 'tmp'), { recursive: true });
  execFileSync('bash', [path.join(root, 'tools/dev-cert.sh'), path.join(folder, 'certs')]);
  const [tlsPort, httpPort] = [await freePort(), await freePort()];
  const site = siteFor(await readFile(deployFiles.nginxSite, 'utf8'), {
    tlsPort, httpPort, instances, cert: path.join(folder, 'certs/dev-cert.pem'), key: path.join(folder, 'certs/dev-key.pem'),
  });
  await writeFile(path.join(folder, 'corvix.conf'), site);
  await writeFile(path.join(folder, 'nginx.conf'), `worker_processes 1;
pid ${folder}/nginx.pid;
error_log ${folder}/error.log;
events { worker_connections ${workerConnections}; }
http {
  access_log off;
  client_body_temp_path ${folder}/tmp; proxy_temp_path ${folder}/tmp; fastcgi_temp_path ${folder}/tmp;
  uwsgi_temp_path ${folder}/tmp; scgi_temp_path ${folder}/tmp;
  include ${folder}/corvix.conf;
}
`);
  const nginxBin = execFileSync('bash', ['-c', 'command -v nginx || echo /usr/sbin/nginx'], { encoding: 'utf8' }).trim();
  const child = spawn(nginxBin, ['-p', folder, '-c', path.join(folder, 'nginx.conf'), '-g', 'daemon off;'], { stdio: 'inherit' });
  const origin = `https://127.0.0.1:${tlsPort}`;
  const deadline = Date.now() + 20000;
  for (;;) {
    try {
      await fetch(`${origin}/api/runtime`);
      break;
    } catch (error) {
      if (Date.now() > deadline || child.exitCode !== null) {
        child.kill('SIGKILL');
        throw new Error(`nginx did not serve: ${error.message}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return { child, origin, tlsPort };
}
