'use strict';
// The GL subset over WebGL against Mesa's desktop GL on the same frames:
//   node gl_frames_test.js NATIVE_FRAMES WEB_FRAMES_DIR
// runs the native program, opens the web one's page in headless chromium
// and compares each frame's pixel statistics within what two rasterisers
// (llvmpipe, SwiftShader) may differ by.

const assert = require('assert');
const childProcess = require('child_process');
const {serve, launch} = require('./browser.js');

const [nativeFrames, webDir] = process.argv.slice(2);

function parse(lines) {
  const frames = {};
  for (const line of lines) {
    const match = /^frame (\S+) (.*)$/.exec(line);
    if (match) {
      frames[match[1]] = JSON.parse(match[2]);
    }
  }
  return frames;
}

function compare(name, mesa, web) {
  const say = `${name}: Mesa ${JSON.stringify(mesa)}, WebGL ${JSON.stringify(web)}`;
  assert.ok(mesa.lit > 0.005, `${name} draws something on Mesa`);
  assert.ok(Math.abs(mesa.lit - web.lit) <= 0.004 + 0.05 * mesa.lit, say);
  for (const channel of ['red', 'green', 'blue']) {
    assert.ok(Math.abs(mesa[channel] - web[channel]) <= 1.5 + 0.05 * mesa[channel], say);
  }
  assert.ok(Math.abs(mesa.x - web.x) <= 1.5 && Math.abs(mesa.y - web.y) <= 1.5, say);
  mesa.box.forEach((edge, i) => assert.ok(Math.abs(edge - web.box[i]) <= 2, say));
}

async function main() {
  const mesa = parse(childProcess.execFileSync(nativeFrames, {encoding: 'utf8'}).split('\n'));
  const site = await serve(webDir);
  let chrome;
  try {
    chrome = await launch();
    const page = await chrome.browser.newPage();
    const lines = [];
    const problems = [];
    page.on('console', (message) => lines.push(message.text()));
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(site.url);
    const expected = Object.keys(mesa).length;
    const deadline = Date.now() + 30000;
    while (Object.keys(parse(lines)).length < expected && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const web = parse(lines);
    assert.deepStrictEqual(problems, []);
    assert.deepStrictEqual(Object.keys(web), Object.keys(mesa));
    for (const name of Object.keys(mesa)) {
      compare(name, mesa[name], web[name]);
      console.log(`${name}: agrees`);
    }
  } finally {
    if (chrome) {
      await chrome.close();
    }
    await site.close();
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exitCode = 1;
});
