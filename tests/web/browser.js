'use strict';
// The real browser for the page's tests and benchmark: the system's chromium,
// headless, with WebGL on SwiftShader and a fresh profile, driven by
// puppeteer-core; and a static server for a site folder on 127.0.0.1.
// Whatever is started here is ended by close(), on success and failure.

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves the files under folder on a free port, and the files of extra
// ({'/name': path}) under their names; resolves to {url, close}.
function serve(folder, extra = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = extra[name] || path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!extra[name] && !file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const type = kTypes[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-store'}).end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// Resolves to {browser, close}. extraArgs: more switches (the benchmark's).
async function launch(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zemt-chromium-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', '--window-size=1024,768', ...extraArgs,
  ];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.ZEMT_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args,
      protocolTimeout: 60000,
    });
  } catch (error) {
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
  const pid = browser.process().pid;
  return {
    browser,
    close: async () => {
      await browser.close().catch(() => {});
      try {
        process.kill(pid, 'SIGKILL');
      } catch (gone) {
        // Already ended, as it should have.
      }
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

module.exports = {serve, launch};
