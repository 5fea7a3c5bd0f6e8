'use strict';
// The page in a real browser, one case of the table a run:
//   node page_cases.js CASE SITE_DIR IMPORT_TERRAIN SCRATCH_DIR
//   node page_cases.js --list       (the cases' names, for CTest)
// The site (scripts/web.sh) is served from 127.0.0.1 and opened in headless
// chromium; keys are real key events held for frames; pixels are read back
// from the program's canvas. IMPORT_TERRAIN is the native import tool, whose
// map the page's import must match. Exits 0 when the case holds.

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [caseName, siteDir, importTerrain, scratchDir] = process.argv.slice(2);
const kMapBytes = 1024 * 1024;
const kTimeout = 30000;

// Statistics of a rectangle of the visible canvas, in the canvas's own
// 640 x 480 pixels, from a screenshot of it (scaled back when the page shows
// it larger, in full screen): the share of lit pixels (any channel above
// 24), of white ones (all above 240), the mean grey of all and of the lit
// pixels, and the canvas's size.
async function stats(page, x, y, width, height) {
  const canvas = await page.$('#screen canvas:not([hidden])');
  const shot = await canvas.screenshot({encoding: 'base64'});
  return page.evaluate(async (shot, x, y, width, height) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + shot;
    await image.decode();
    const canvas = document.querySelector('#screen canvas:not([hidden])');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const pixels = context.getImageData(x, y, width, height).data;
    let lit = 0;
    let white = 0;
    let sum = 0;
    let litSum = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      const grey = (r + g + b) / 3;
      if (Math.max(r, g, b) > 24) {
        ++lit;
        litSum += grey;
      }
      white += Math.min(r, g, b) > 240 ? 1 : 0;
      sum += grey;
    }
    const count = pixels.length / 4;
    return {lit: lit / count, white: white / count, mean: sum / count,
            litMean: lit ? litSum / lit : 0, width: canvas.width, height: canvas.height};
  }, shot, x, y, width, height);
}

const terrain = (page) => stats(page, 0, 240, 640, 240);
const sky = (page) => stats(page, 160, 0, 480, 150);
const readout = (page) => stats(page, 15, 15, 100, 30);

async function frames(page, count) {
  const start = await page.evaluate(() => zemtPage.frames());
  await page.waitForFunction((until) => zemtPage.frames() >= until, {timeout: kTimeout},
                             start + count);
}

// A key held down for the given frames, then released.
async function hold(page, key, frameCount) {
  await page.keyboard.down(key);
  await frames(page, frameCount);
  await page.keyboard.up(key);
  await frames(page, 2);
}

async function answerStart(page, button) {
  await page.waitForSelector('#box[open]', {timeout: kTimeout});
  assert.match(await page.$eval('#box-text', (e) => e.textContent), /Fullscreen Mode/);
  await page.click(button);
  await page.waitForSelector('#screen canvas:not([hidden])', {timeout: kTimeout});
  await frames(page, 3);
}

const fullscreenCanvas = (page) => page.evaluate(
    () => document.fullscreenElement !== null &&
          document.fullscreenElement === document.querySelector('#screen canvas:not([hidden])'));

async function assertDrawn(page) {
  const ground = await terrain(page);
  assert.ok(ground.lit > 0.5, `terrain drawn: ${JSON.stringify(ground)}`);
  assert.ok(ground.white < 0.01, `terrain filled, not wireframe: ${JSON.stringify(ground)}`);
  const above = await sky(page);
  assert.ok(above.lit < 0.05, `black above the terrain: ${JSON.stringify(above)}`);
  const text = await readout(page);
  assert.ok(text.lit > 0.05 && text.lit < 0.5, `readout drawn: ${JSON.stringify(text)}`);
}

async function mapBytes(page) {
  return Buffer.from(await page.evaluate(
      () => Array.from(Module.FS.readFile('/Data/Terrain.raw'))));
}

async function openMap(page, file) {
  const input = await page.$('#map-file');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.getElementById('map-status').textContent !== '',
                             {timeout: kTimeout});
  return page.$eval('#map-status', (e) => e.textContent);
}

// F1 there and back: the program brings its window up again, reading the map.
async function rebuild(page) {
  await hold(page, 'F1', 2);
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: kTimeout});
  await frames(page, 3);
}

// A 16-bit greyscale PNG of width x height from a height function.
function writePng(file, width, height, heightAt) {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) {
      c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 16;  // bits a sample
  header[9] = 0;   // greyscale
  const rows = Buffer.alloc(height * (1 + width * 2));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      rows.writeUInt16BE(heightAt(x, y), y * (1 + width * 2) + 1 + x * 2);
    }
  }
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

const cases = {
  async question_no(page) {
    await answerStart(page, '#box-no');
    assert.strictEqual(await fullscreenCanvas(page), false);
    const ground = await terrain(page);
    assert.deepStrictEqual([ground.width, ground.height], [640, 480]);
    await assertDrawn(page);
  },

  async question_yes(page) {
    await answerStart(page, '#box-yes');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: kTimeout});
    assert.strictEqual(await fullscreenCanvas(page), true);
    await assertDrawn(page);
  },

  async wireframe(page) {
    await answerStart(page, '#box-no');
    const filled = await terrain(page);
    await hold(page, 'KeyQ', 2);
    // The quads' edges in their heights' greys, black between them.
    const lines = await terrain(page);
    assert.ok(lines.lit > 0.05 && lines.lit < filled.lit * 0.7,
              `wireframe: ${JSON.stringify(filled)} -> ${JSON.stringify(lines)}`);
    await hold(page, 'KeyQ', 2);
    await assertDrawn(page);
  },

  async up_down(page) {
    await answerStart(page, '#box-no');
    const start = await stats(page, 0, 0, 640, 480);
    await hold(page, 'ArrowUp', 30);
    const raised = await stats(page, 0, 0, 640, 480);
    assert.ok(raised.lit > start.lit + 0.02, `Up scales up: ${start.lit} -> ${raised.lit}`);
    await hold(page, 'ArrowDown', 60);
    const lowered = await stats(page, 0, 0, 640, 480);
    assert.ok(lowered.lit < start.lit - 0.02, `Down scales down: ${start.lit} -> ${lowered.lit}`);
  },

  async f1_full_screen(page) {
    await answerStart(page, '#box-no');
    const first = await page.$eval('#screen canvas:not([hidden])', (e) => e.id);
    await rebuild(page);
    assert.strictEqual(await fullscreenCanvas(page), true);
    assert.notStrictEqual(await page.$eval('#screen canvas:not([hidden])', (e) => e.id), first);
    await assertDrawn(page);
    await hold(page, 'F1', 2);
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: kTimeout});
    await frames(page, 3);
    assert.strictEqual(await page.$$eval('#screen canvas', (all) => all.length), 1);
    await assertDrawn(page);
  },

  async user_map_raw(page) {
    await answerStart(page, '#box-no');
    const file = path.join(scratchDir, 'Terrain.raw');
    fs.writeFileSync(file, Buffer.alloc(kMapBytes, 200));
    assert.match(await openMap(page, file), /^Terrain\.raw: loaded/);
    assert.ok((await mapBytes(page)).equals(fs.readFileSync(file)));
    await rebuild(page);
    // A flat map at 200: one grey, 200 / 256 - 0.15 of white.
    const ground = await terrain(page);
    assert.ok(Math.abs(ground.litMean - (200 / 256 - 0.15) * 255) < 6, JSON.stringify(ground));
  },

  async user_map_png(page) {
    await answerStart(page, '#box-no');
    const file = path.join(scratchDir, 'ridge.png');
    writePng(file, 300, 200, (x, y) => Math.round(30000 + 20000 * Math.sin(x / 17) * Math.cos(y / 23)));
    const before = await terrain(page);
    assert.match(await openMap(page, file), /^ridge\.png: loaded/);
    const expected = path.join(scratchDir, 'expected.raw');
    childProcess.execFileSync(importTerrain, ['--force', file, expected], {stdio: 'ignore'});
    const native = fs.readFileSync(expected);
    const imported = await mapBytes(page);
    assert.strictEqual(imported.length, kMapBytes);
    let worst = 0;
    for (let i = 0; i < kMapBytes; ++i) {
      worst = Math.max(worst, Math.abs(imported[i] - native[i]));
    }
    assert.ok(worst <= 1, `the page's import is the tool's: differs by up to ${worst}`);
    await rebuild(page);
    const after = await terrain(page);
    assert.ok(Math.abs(after.mean - before.mean) > 3, `the new map shows: ${before.mean} -> ${after.mean}`);
  },

  async short_map(page) {
    await answerStart(page, '#box-no');
    const file = path.join(scratchDir, 'Terrain.raw');
    fs.writeFileSync(file, Buffer.alloc(kMapBytes / 2, 255));
    assert.match(await openMap(page, file), /^Terrain\.raw: loaded/);
    assert.strictEqual((await mapBytes(page)).length, kMapBytes / 2);
    await rebuild(page);
    // Read as natively: no message, the program goes on drawing.
    assert.strictEqual(await page.$eval('#box', (e) => e.open), false);
    assert.strictEqual(await page.$eval('#status', (e) => e.textContent), 'running');
    assert.ok((await terrain(page)).lit > 0.3);
  },

  async bad_files(page) {
    await answerStart(page, '#box-no');
    const map = await mapBytes(page);
    const text = path.join(scratchDir, 'notes.txt');
    fs.writeFileSync(text, 'not a map\n');
    const refused = await openMap(page, text);
    assert.match(refused, /^notes\.txt: notes\.txt is not a map/);
    assert.ok(!refused.includes('\n'));
    const odd = path.join(scratchDir, 'odd.r16');
    fs.writeFileSync(odd, Buffer.alloc(1000));
    await page.$eval('#map-status', (e) => { e.textContent = ''; });
    assert.match(await openMap(page, odd), /^odd\.r16: odd\.r16 is 1000 bytes/);
    assert.ok((await mapBytes(page)).equals(map), 'the map is left as it was');
    await frames(page, 3);
    await assertDrawn(page);
  },

  async escape(page) {
    await answerStart(page, '#box-no');
    await page.keyboard.down('Escape');
    await page.waitForFunction(
        () => document.getElementById('status').textContent !== 'running', {timeout: kTimeout});
    await page.keyboard.up('Escape');
    assert.strictEqual(await page.$eval('#status', (e) => e.textContent), 'ended with status 0');
    assert.strictEqual(await page.$$eval('#screen canvas', (all) => all.length), 0);
  },
};

async function main() {
  const {serve, launch} = require('./browser.js');
  const run = cases[caseName];
  if (!run) {
    throw new Error(`no case "${caseName}": ${Object.keys(cases).join(', ')}`);
  }
  fs.mkdirSync(scratchDir, {recursive: true});
  const site = await serve(siteDir);
  let chrome;
  try {
    chrome = await launch();
    const page = await chrome.browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && !/Failed to load resource/.test(message.text())) {
        problems.push(message.text());
      }
    });
    await page.setViewport({width: 1024, height: 768});
    await page.goto(site.url);
    await run(page);
    assert.deepStrictEqual(problems, [], 'no script errors');
  } finally {
    if (chrome) {
      await chrome.close();
    }
    await site.close();
  }
}

if (caseName === '--list') {
  console.log(Object.keys(cases).join(';'));
} else {
  main().then(() => console.log(`${caseName}: passed`), (error) => {
    console.error(`${caseName}: ${error.stack || error}`);
    process.exitCode = 1;
  });
}
