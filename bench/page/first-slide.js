#!/usr/bin/env node
'use strict';
// Times pages written by orvellis-convert --page from the navigation's start
// to the first slide on screen, in headless Chromium with the browser's
// default settings. bench/page/run makes the movies, serves them and calls
// this; by hand:
//
//   node first-slide.js --modules NODE_MODULES --port PORT --work FOLDER
//                       [--chromium PATH] [--runs N] --movie NAME:SLIDES:BYTES:FETCH_S ...
//
// NAME.html is opened from http://127.0.0.1:PORT/. FETCH_S is how long the
// movie alone takes to fetch, shown beside the times as their floor.
//
// What is on screen is read by the page itself: a script put in before the
// page's own scales the player's canvas down to 64 x 36 on every animation
// frame. The time of the first frame that matches slide 1 is read from the
// page's clock, whose zero is the navigation's start, so nothing the
// benchmark does from outside (screenshots, round trips to the browser)
// adds to it.

const fs = require('fs');
const path = require('path');

const options = { modules: null, port: 0, work: null, chromium: '/usr/bin/chromium', runs: 5, movies: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--modules') options.modules = path.resolve(process.argv[++i]);
  else if (a === '--port') options.port = Number(process.argv[++i]);
  else if (a === '--work') options.work = path.resolve(process.argv[++i]);
  else if (a === '--chromium') options.chromium = process.argv[++i];
  else if (a === '--runs') options.runs = Number(process.argv[++i]);
  else if (a === '--movie') {
    const [name, slides, bytes, fetch] = process.argv[++i].split(':');
    options.movies.push({ name, slides: Number(slides), bytes: Number(bytes), fetchMs: Number(fetch) * 1000 });
  } else { console.error(`first-slide: unknown argument ${a}`); process.exit(2); }
}
if (!options.modules || !options.port || !options.work || !options.movies.length || !(options.runs > 0)) {
  console.error('first-slide: --modules, --port, --work, --runs and at least one --movie are needed');
  process.exit(2);
}
const { chromium } = require(path.join(options.modules, 'playwright-core'));

const WINDOW = { width: 1280, height: 720 };  // the stage at one canvas pixel a movie pixel
// As the player tests launch it: nothing that changes how a page may play
// (no autoplay switch).
const ARGS = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const DELAY_S = 5;        // orvellis-convert -d 5: slide 1 stays this long
const SAME = 6;           // mean difference per channel (0..255) under which two frames are the same picture
const TIMEOUT_MS = 60000;

// Runs in the page before its own scripts. Keeps a list of the pictures
// the canvas went through (each with the frame it first showed on) and,
// given slide 1's picture, the frame it first matched on.
function watchCanvas(reference) {
  if (window !== window.top) return;
  const W = 64, H = 36;
  const probe = document.createElement('canvas');
  probe.width = W; probe.height = H;
  const context = probe.getContext('2d', { willReadFrequently: true });
  const state = window.__firstSlide = { canvasAt: null, hitAt: null, changes: [] };
  const distance = (a, b) => {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
    return sum / a.length;
  };
  let last = null;
  const tick = now => {
    const player = document.getElementById('player');
    const canvas = player && player.shadowRoot && player.shadowRoot.querySelector('canvas');
    if (canvas && canvas.width && canvas.height) {
      if (state.canvasAt === null) state.canvasAt = now;
      // A copy scaled down: a context of our own on the player's canvas
      // could be asked for before the player asks for its own, and decide
      // which kind it gets.
      context.clearRect(0, 0, W, H);
      context.drawImage(canvas, 0, 0, canvas.width, canvas.height, 0, 0, W, H);
      const pixels = Array.from(context.getImageData(0, 0, W, H).data);
      if (!last || distance(pixels, last) > 2) {
        if (state.changes.length < 64) state.changes.push({ at: now, pixels });
        last = pixels;
      }
      // The frame's own time: the player draws in its own callbacks of
      // the frames, so a slide drawn after this one ran is seen on the
      // next frame, at most one frame after it was painted.
      if (reference && state.hitAt === null && distance(pixels, reference) < SAME_IN_PAGE) state.hitAt = now;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
const initScript = reference =>
  `const SAME_IN_PAGE = ${SAME};\n(${watchCanvas.toString()})(${reference ? JSON.stringify(reference) : 'null'});`;

function distance(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}
// A picture, not an empty or single-coloured stage: opaque all over, and
// its brightness spread wide.
function isPicture(pixels) {
  const values = [];
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i + 3] < 250) return false;
    values.push((pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
  }
  const mean = values.reduce((s, v) => s + v, 0) / values.length;
  return Math.sqrt(values.reduce((s, v) => s + (v - mean) ** 2, 0) / values.length) > 20;
}

let profiles = 0;
async function freshBrowser() {
  const dir = path.join(options.work, `profile-${++profiles}`);
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: options.chromium, headless: true, viewport: WINDOW, deviceScaleFactor: 1, args: ARGS,
  });
  // A visitor's browser is running before the page is opened: its own
  // start is let settle first.
  await new Promise(resolve => setTimeout(resolve, 1500));
  return { context, close: async () => { await context.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

async function newPage(context, reference) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.addInitScript(initScript(reference));
  return { page, errors };
}

const url = movie => `http://127.0.0.1:${options.port}/${movie.name}.html`;

// Slide 1's picture, as this player draws it: the first picture with
// something on it that then stays DELAY_S seconds before the next slide.
// Taken once per movie in a browser of its own, not timed.
async function slideOnePicture(movie) {
  const browser = await freshBrowser();
  try {
    const { page, errors } = await newPage(browser.context, null);
    await page.goto(url(movie), { waitUntil: 'load' });
    const started = Date.now();
    let changes, first;
    for (;;) {
      await page.waitForTimeout(500);
      changes = await page.evaluate(() => window.__firstSlide.changes);
      const clock = await page.evaluate(() => performance.now());
      first = changes.findIndex(c => isPicture(c.pixels));
      if (first >= 0 && (first + 1 < changes.length || clock - changes[first].at > (DELAY_S + 3) * 1000)) break;
      if (Date.now() - started > TIMEOUT_MS)
        throw new Error(`${movie.name}: the canvas showed no picture in ${TIMEOUT_MS / 1000} s (${changes.length} changes)`);
    }
    const next = changes[first + 1];
    const lasted = next ? (next.at - changes[first].at) / 1000 : null;
    if (lasted === null || Math.abs(lasted - DELAY_S) > 0.7)
      throw new Error(`${movie.name}: the first picture on the canvas stayed ${lasted === null ? 'on' : lasted.toFixed(2) + ' s'}, ` +
        `not the ${DELAY_S} s of slide 1 (${changes.length} pictures before and after)`);
    if (errors.length) console.error(`first-slide: ${movie.name}: errors in the page: ${errors.join('; ')}`);
    await page.close();
    return {
      reference: changes[first].pixels,
      before: changes.slice(0, first).map(c => distance(c.pixels, changes[first].pixels)),
      toSlide2: distance(next.pixels, changes[first].pixels),
    };
  } finally {
    await browser.close();
  }
}

// One load: the time slide 1 first matched, and when the page's parts came.
async function timedLoad(context, movie, reference) {
  const { page, errors } = await newPage(context, reference);
  await page.goto(url(movie), { waitUntil: 'commit' });
  const hit = await page.waitForFunction(() => window.__firstSlide && window.__firstSlide.hitAt, null,
    { timeout: TIMEOUT_MS, polling: 250 });
  await hit.dispose();
  const result = await page.evaluate(() => {
    const s = window.__firstSlide;
    const parts = {};
    for (const e of performance.getEntriesByType('resource')) {
      const kind = /\.swf$/.test(e.name) ? 'movie' : /\.wasm$/.test(e.name) ? 'wasm' : /ruffle\.js$/.test(e.name) ? 'script' : null;
      if (!kind || parts[kind]) continue;
      parts[kind] = { start: e.startTime, end: e.responseEnd, how: e.transferSize === 0 ? 'cache' : e.transferSize < e.encodedBodySize ? '304' : 'net' };
    }
    const nav = performance.getEntriesByType('navigation')[0];
    parts.page = { end: nav.responseEnd, how: nav.transferSize === 0 ? 'cache' : nav.transferSize < nav.encodedBodySize ? '304' : 'net' };
    return { firstSlide: s.hitAt, canvas: s.canvasAt, parts };
  });
  result.errors = errors;
  return { page, result };
}

const median = list => {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = v => v === undefined || v === null || Number.isNaN(v) ? '-' : String(Math.round(v));

async function main() {
  fs.mkdirSync(options.work, { recursive: true });
  const results = {};
  for (const movie of options.movies) {
    process.stderr.write(`${movie.name}: taking slide 1's picture... `);
    movie.slideOne = await slideOnePicture(movie);
    process.stderr.write(`slide 2 differs by ${movie.slideOne.toSlide2.toFixed(1)}, ` +
      `earlier pictures by ${movie.slideOne.before.map(d => d.toFixed(0)).join(', ') || 'none'} (same: < ${SAME})\n`);
    results[movie.name] = { cold: [], warm: [] };
  }
  // Cold and warm in turn, the movies interleaved, so that whatever else
  // the machine does falls on all of them alike.
  for (let run = 1; run <= options.runs; ++run) {
    for (const movie of options.movies) {
      const browser = await freshBrowser();
      try {
        const cold = await timedLoad(browser.context, movie, movie.slideOne.reference);
        // The player is left to settle as a visitor's would be, its
        // compiled code kept, before the page is opened again.
        await cold.page.waitForTimeout(2000);
        await cold.page.close();
        const warm = await timedLoad(browser.context, movie, movie.slideOne.reference);
        await warm.page.close();
        results[movie.name].cold.push(cold.result);
        results[movie.name].warm.push(warm.result);
        process.stderr.write(`${movie.name} run ${run}: cold ${ms(cold.result.firstSlide)} ms, warm ${ms(warm.result.firstSlide)} ms\n`);
        for (const r of [cold.result, warm.result])
          if (r.errors.length) console.error(`first-slide: ${movie.name}: errors in the page: ${r.errors.join('; ')}`);
      } finally {
        await browser.close();
      }
    }
  }

  const rows = [['movie', 'slides', 'MB', 'curl movie', 'cold: first slide', 'warm: first slide']];
  for (const movie of options.movies) {
    const r = results[movie.name];
    const summary = list => {
      const t = list.map(x => x.firstSlide);
      return `${ms(median(t))} (${ms(Math.min(...t))}-${ms(Math.max(...t))})`;
    };
    rows.push([`${movie.name}.html`, String(movie.slides), (movie.bytes / 1e6).toFixed(1), ms(movie.fetchMs),
      summary(r.cold), summary(r.warm)]);
  }
  const print = table => {
    const widths = table[0].map((_, c) => Math.max(...table.map(row => row[c].length)));
    for (const row of table) console.log(row.map((cell, c) => c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c])).join('  '));
  };
  console.log(`Time from opening the page to slide 1 on screen, ms: median (min-max) of ${options.runs}; curl: median of ${options.runs}`);
  print(rows);

  // Where the time goes: when each part had arrived, and the canvas was
  // put in, medians; and where the parts came from on the loads.
  console.log();
  console.log('Medians, ms from the navigation\'s start: page, ruffle.js and wasm received, the player\'s canvas in the page,');
  console.log('the movie asked for and received, slide 1 shown; "from": where page, ruffle.js, wasm and movie came from');
  const phases = [['movie', 'load', 'page', 'ruffle.js', 'wasm', 'canvas', 'movie asked', 'received', 'slide 1', 'from']];
  for (const movie of options.movies) {
    for (const kind of ['cold', 'warm']) {
      const list = results[movie.name][kind];
      const at = f => ms(median(list.map(f).filter(v => v !== undefined && v !== null)));
      const from = ['page', 'script', 'wasm', 'movie'].map(p => {
        const hows = [...new Set(list.map(x => (x.parts[p] || {}).how || '?'))];
        return hows.join('/');
      }).join(' ');
      phases.push([`${movie.name}.html`, kind, at(x => x.parts.page && x.parts.page.end), at(x => x.parts.script && x.parts.script.end),
        at(x => x.parts.wasm && x.parts.wasm.end), at(x => x.canvas), at(x => x.parts.movie && x.parts.movie.start),
        at(x => x.parts.movie && x.parts.movie.end),
        at(x => x.firstSlide), from]);
    }
  }
  print(phases);
  console.log(`(net: fetched; cache: the browser's cache, no request; 304: asked, not modified. ` +
    `Slide 1 is timed at the first animation frame that sees it, at most a frame after it was painted.)`);
}

main().catch(error => {
  console.error(`first-slide: ${error.stack || error}`);
  process.exit(1);
});
