'use strict';
// The page's size and frame rate against its floor (bench/web_floor.html),
// side by side in one headless chromium with the frame rate uncapped:
//   NODE_PATH=build/tests/web/node_modules node bench/web_bench.js [build-web/site]
// Prints the table of docs/performance.md's web section: the page's code
// (all but the map) gzipped, and the frames per second of the viewer
// (window, filled) and of the floor, the median of three alternating runs
// of 5 s each after 2 s of warm-up.

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {serve, launch} = require('../tests/web/browser.js');

const siteDir = process.argv[2] || 'build-web/site';
const kWarmUp = 2000;
const kMeasure = 5000;
const kRuns = 3;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function rate(page, count) {
  await sleep(kWarmUp);
  const start = await page.evaluate(count);
  const began = Date.now();
  await sleep(kMeasure);
  const frames = (await page.evaluate(count)) - start;
  return frames / ((Date.now() - began) / 1000);
}

async function viewerRate(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#box[open]');
  await page.click('#box-no');
  const fps = await rate(page, () => zemtPage.frames());
  await page.close();
  return fps;
}

async function floorRate(browser, url) {
  const page = await browser.newPage();
  await page.goto(url + 'floor.html');
  const fps = await rate(page, () => window.floorFrames);
  await page.close();
  return fps;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const files = ['index.html', 'page.js', 'zemt.js', 'zemt.wasm'];
  const sizes = files.map((name) => {
    const bytes = fs.readFileSync(path.join(siteDir, name));
    return {name, raw: bytes.length, gzipped: zlib.gzipSync(bytes, {level: 9}).length};
  });
  const site = await serve(siteDir, {'/floor.html': path.join(__dirname, 'web_floor.html')});
  const chrome = await launch(['--disable-gpu-vsync', '--disable-frame-rate-limit']);
  const viewer = [];
  const floor = [];
  try {
    for (let run = 0; run < kRuns; ++run) {
      viewer.push(await viewerRate(chrome.browser, site.url));
      floor.push(await floorRate(chrome.browser, site.url));
    }
  } finally {
    await chrome.close();
    await site.close();
  }
  const total = sizes.reduce((sum, file) => sum + file.gzipped, 0);
  console.log('| File | Bytes | Gzipped (-9) |\n|---|---|---|');
  for (const file of sizes) {
    console.log(`| ${file.name} | ${file.raw} | ${file.gzipped} |`);
  }
  console.log(`| All but the map | ${sizes.reduce((s, f) => s + f.raw, 0)} | ${total} ` +
              `(${(total / 1024).toFixed(1)} KiB; goal at most 400 KB) |\n`);
  const v = median(viewer);
  const f = median(floor);
  console.log('| Figure | Viewer | Floor | Ratio | Goal |\n|---|---|---|---|---|');
  console.log(`| Frames per second, window, filled (median of ${kRuns}; runs: ` +
              `${viewer.map((x) => x.toFixed(0)).join(', ')} / ${floor.map((x) => x.toFixed(0)).join(', ')}) ` +
              `| ${v.toFixed(1)} | ${f.toFixed(1)} | ${(f / v).toFixed(3)} (frame time) | at most 1.2 |`);
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exitCode = 1;
});
