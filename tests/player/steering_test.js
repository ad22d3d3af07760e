#!/usr/bin/env node
'use strict';
// Steered movies played in the real player: Ruffle's web build in headless
// Chromium, served from the loopback address. Every slide is one colour, and
// what is on screen tells which slide shows.
//
//   node steering_test.js --jpeg2swf PATH --modules NODE_MODULES --ruffle FOLDER [--chromium PATH] [--keep]
//
// Exit status 0 when every check passed, 1 when one failed, 2 when the player
// could not be started at all.

const fs = require('fs');
const path = require('path');
const http = require('http');
const { spawnSync } = require('child_process');
const { workFolder, check, finish, encoderTestOptions } = require('./harness');
const { decodePng, slideOfColour, recordArrivals, secondsOnScreen, watch: watchSlides } = require('./screen');

const options = encoderTestOptions('steering_test');

// Everything the browser and the tools keep goes into the test's own folder.
const work = workFolder('orvellis-player-test-');
const site = path.join(work, 'site');
fs.mkdirSync(site);

// ------------------------------------------------------------------ slides --

const WIDTH = 320, HEIGHT = 240;
// Far apart from each other, from white (the stage before the first frame)
// and from the page around the player.
const COLOURS = [[220, 30, 30], [30, 180, 30], [40, 60, 230], [240, 200, 20], [150, 40, 180]];

// Which slide the player shows: 1.., 0 for anything else (the empty stage).
async function slideOnScreen(page) {
  const png = await page.screenshot({ clip: { x: WIDTH / 2 - 8, y: HEIGHT / 2 - 8, width: 16, height: 16 } });
  return slideOfColour(decodePng(png), COLOURS);
}

// Waits until slide shows; the page time (ms) it was first seen, or null.
async function waitForSlide(page, slide, timeoutMs) {
  const end = Date.now() + timeoutMs;
  do {
    const seen = await slideOnScreen(page);
    if (seen === slide) return page.evaluate(() => performance.now());
  } while (Date.now() < end);
  return null;
}

// The slides seen over durationMs, in order, each once.
const watch = (page, durationMs) => watchSlides(page, durationMs, slideOnScreen);

// ----------------------------------------------------------------- serving --

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.map': 'application/json',
  '.swf': 'application/x-shockwave-flash' };
// The player the program copies beside pages it writes.
const ruffleDir = path.resolve(options.ruffle);

function pageFor(movie) {
  // The canvas renderer: with no GPU, Ruffle's other renderers run on the CPU,
  // and Ruffle then opens a notice about it over the movie when the mouse comes near.
  const config = { preferredRenderer: 'canvas', publicPath: '/ruffle/', polyfills: false, autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,
    contextMenu: 'off', letterbox: 'off', warnOnUnsupportedContent: false, showSwfDownload: false, logLevel: 'warn' };
  return `<!doctype html><html><head><meta charset="utf-8"><title>${movie}</title>
<style>html,body{margin:0;padding:0;background:#808080;overflow:hidden}
#player{display:block;width:${WIDTH}px;height:${HEIGHT}px}</style>
<script>window.RufflePlayer = window.RufflePlayer || {}; window.RufflePlayer.config = ${JSON.stringify(config)};</script>
<script src="/ruffle/ruffle.js"></script></head>
<body><script>
const player = window.RufflePlayer.newest().createPlayer();
player.id = 'player';
document.body.appendChild(player);
window.loadedAt = null;
player.addEventListener('loadedmetadata', () => { window.loadedAt = performance.now(); });
(player.ruffle ? player.ruffle() : player).load({ url: '/${movie}' });
</script></body></html>`;
}

function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    const send = (status, type, body) => {
      response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    };
    let file = null;
    if (name === '/favicon.ico') return send(204, 'image/x-icon', '');
    if (name === '/play.html') return send(200, TYPES['.html'], pageFor(url.searchParams.get('movie')));
    if (name.startsWith('/ruffle/')) file = path.join(ruffleDir, path.basename(name));
    else if (/^\/[\w.-]+\.swf$/.test(name)) file = path.join(site, name.slice(1));
    if (file && fs.existsSync(file)) return send(200, TYPES[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
    send(404, 'text/plain', 'not found');
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ------------------------------------------------------------------- movies --

function encode(name, args) {
  const images = COLOURS.map((_, i) => path.join(work, `slide${i + 1}.jpg`));
  const run = spawnSync(options.jpeg2swf, [...args, ...images, '-o', path.join(site, name)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`jpeg2swf ${args.join(' ')} failed: ${run.stderr}`);
}

async function openMovie(context, port, movie) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(`http://127.0.0.1:${port}/play.html?movie=${movie}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.loadedAt !== null, null, { timeout: 30000 });
  // Keys go to the movie once the player has the keyboard focus; a click would
  // be taken as "next" already.
  await page.focus('#player');
  return { page, errors };
}

async function press(page, key) {
  await page.keyboard.press(key);
}

// Steers through the slides one step after another: each step must bring
// its slide well within the slides' time.
async function steps(page, list, label) {
  for (const [action, expected] of list) {
    if (action === 'click') await page.mouse.click(WIDTH / 3, HEIGHT / 3);
    else await press(page, action);
    if (expected === 'same') continue;
    const seen = await waitForSlide(page, expected, 1500);
    check(seen !== null, `${label}: ${action} shows slide ${expected} (seen: slide ${await slideOnScreen(page)})`);
  }
}

async function main() {
  const { chromium } = require(path.join(options.modules, 'playwright-core'));
  if (!fs.existsSync(path.join(ruffleDir, 'ruffle.js'))) throw Object.assign(new Error(`no Ruffle in ${ruffleDir}`), { setup: true });
  if (!fs.existsSync(options.chromium)) throw Object.assign(new Error(`no Chromium at ${options.chromium}`), { setup: true });

  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: options.chromium, headless: true, viewport: { width: WIDTH, height: HEIGHT }, deviceScaleFactor: 1,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
  const server = await serve();
  const port = server.address().port;
  try {
    // The slides, drawn and saved as JPEG by the browser itself.
    const maker = await context.newPage();
    const jpegs = await maker.evaluate(([colours, w, h]) => colours.map(([r, g, b]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w; canvas.height = h;
      const x = canvas.getContext('2d');
      x.fillStyle = `rgb(${r},${g},${b})`;
      x.fillRect(0, 0, w, h);
      return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
    }), [COLOURS, WIDTH, HEIGHT]);
    await maker.close();
    jpegs.forEach((b64, i) => fs.writeFileSync(path.join(work, `slide${i + 1}.jpg`), Buffer.from(b64, 'base64')));

    // Slides that last long enough that no step races a slide change; slide 2
    // shorter than the rest, to tell its own time from theirs.
    const times = [6, 3, 6, 6, 6];
    encode('steered.swf', ['--steer', '--durations', times.join(',')]);
    encode('manual.swf', ['--manual', '-l', '-r', '1']);

    {
      const label = 'steered';
      const { page, errors } = await openMovie(context, port, 'steered.swf');
      check(await waitForSlide(page, 1, 3000) !== null, `${label}: the first slide shows`);
      // The pointer over the slide stays an arrow: the button asks for no hand.
      await page.mouse.move(WIDTH / 2, HEIGHT / 2);
      await page.mouse.move(WIDTH / 2 + 5, HEIGHT / 2 + 5);
      await page.waitForTimeout(300);
      const cursor = await page.evaluate(([x, y]) => {
        let element = document.elementFromPoint(x, y);
        while (element && element.shadowRoot && element.shadowRoot.elementFromPoint(x, y) !== element)
          element = element.shadowRoot.elementFromPoint(x, y);
        return element ? `${element.tagName.toLowerCase()}: ${getComputedStyle(element).cursor}` : 'nothing';
      }, [WIDTH / 2 + 5, HEIGHT / 2 + 5]);
      check(/^canvas: (auto|default)$/.test(cursor), `${label}: an arrow over the slide, no hand (${cursor})`);

      await steps(page, [['ArrowRight', 2], ['ArrowRight', 3], ['ArrowLeft', 2], ['End', 5]], label);
      await press(page, 'ArrowRight');
      check(JSON.stringify(await watch(page, 800)) === '[5]', `${label}: next on the last slide stays there`);
      await steps(page, [['Home', 1]], label);
      await press(page, 'ArrowLeft');
      check(JSON.stringify(await watch(page, 800)) === '[1]', `${label}: previous on the first slide stays there`);

      // A click goes on to slide 2, which then lasts its own whole time: from
      // its first frame, less at most the frame interval already begun. The
      // player's canvas is read on every animation frame for when each slide
      // came, as screenshots are too slow to time it on a busy machine.
      await recordArrivals(page, COLOURS);
      await page.mouse.click(WIDTH / 3, HEIGHT / 3);
      check(await waitForSlide(page, 2, 1500) !== null, `${label}: a click shows slide 2`);
      await waitForSlide(page, 3, (times[1] + 2) * 1000);
      const { lasted, seen } = await secondsOnScreen(page, 2);
      const frame = 0.25;  // 4 fps
      check(lasted !== null && lasted > times[1] - frame - 0.1 && lasted < times[1] + 0.1,
        `${label}: slide 2 reached by a click lasts its ${times[1]} s (${lasted === null ? 'never left' : lasted.toFixed(2) + ' s'}; ` +
        `slides seen: ${seen.join(', ')})`);

      await steps(page, [['ArrowDown', 4], ['ArrowUp', 3], ['PageDown', 4], ['PageUp', 3], ['Space', 4], ['Backspace', 3],
        ['Enter', 4]], label);
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }

    {
      const label = 'manual';
      const delay = 1;  // -r 1
      const { page, errors } = await openMovie(context, port, 'manual.swf');
      check(await waitForSlide(page, 1, 3000) !== null, `${label}: the first slide shows`);
      const still = await watch(page, (2 * delay + 0.5) * 1000);
      check(JSON.stringify(still) === '[1]', `${label}: slide 1 waits for the viewer (seen: ${JSON.stringify(still)})`);
      await steps(page, [['ArrowRight', 2]], label);
      const waiting = await watch(page, (2 * delay + 0.5) * 1000);
      check(JSON.stringify(waiting) === '[2]', `${label}: slide 2 reached by a key waits too (seen: ${JSON.stringify(waiting)})`);
      // A looping movie goes from the last slide on to the first.
      await steps(page, [['click', 3], ['End', 5], ['ArrowRight', 1]], label);
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }
  } finally {
    await context.close();
    server.close();
  }
}

finish('steering_test', main, work, options.keep);
