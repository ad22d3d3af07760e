#!/usr/bin/env node
'use strict';
// Movies with transitions played in the real player: Ruffle's web build in
// headless Chromium, served from the loopback address. The page reads the
// player's canvas on every animation frame (when each picture was composed,
// and what it holds), so timing is measured on the picture itself, not on
// screenshots that take longer than a transition's frame.
//
//   node transitions_test.js --jpeg2swf PATH --modules NODE_MODULES --ruffle FOLDER [--chromium PATH] [--keep]
//
// Exit status 0 when every check passed, 1 when one failed, 2 when the player
// could not be started at all.

const path = require('path');
const { workFolder, check, finish, encoderTestOptions } = require('./harness');
const { slideAtMiddle } = require('./screen');
const { WIDTH, HEIGHT, writeSlides, encode: encodeMovie, serveMovies, startBrowser, openMovie } = require('./movies');

const options = encoderTestOptions('transitions_test');

const work = workFolder('orvellis-transitions-test-');
const site = path.join(work, 'site');

const IMAGES = { black: [0, 0, 0], white: [255, 255, 255], red: [220, 30, 30], green: [30, 180, 30], blue: [40, 60, 230] };
const SLIDES = [IMAGES.red, IMAGES.green, IMAGES.blue];

// ----------------------------------------------------------------- sampling --

// The page samples the canvas from the moment the movie is loaded, with the
// time each picture was composed: the mean colour of a grid over the stage,
// and which image, if any, the whole stage shows alone ('' while two are on
// it). That is judged on the grid and on whole rows and columns at the edges
// and through the middle, where the first step of every transition shows
// (a fade's first step moves the colour by more than the 10 allowed)
// (a push or a cover moves in a few pixels at an edge, a split opens on the
// middle line).
const SAMPLING = `
  const images = ${JSON.stringify(IMAGES)};
  window.samples = [];
  const canvas = player.shadowRoot.querySelector('canvas');
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const w = canvas.width, h = canvas.height;
  const points = [];
  for (let y = 8; y < h; y += 16) for (let x = 8; x < w; x += 16) points.push([x, y, true]);
  for (const y of [0, h >> 1, h - 1]) for (let x = 0; x < w; ++x) points.push([x, y, false]);
  for (const x of [0, w >> 1, w - 1]) for (let y = 0; y < h; ++y) points.push([x, y, false]);
  const sample = now => {
    const data = context.getImageData(0, 0, w, h).data;
    const mean = [0, 0, 0];
    let grid = 0;
    const candidates = new Set(Object.keys(images));
    for (const [x, y, inGrid] of points) {
      const at = (y * w + x) * 4;
      if (inGrid) { for (let c = 0; c < 3; ++c) mean[c] += data[at + c]; ++grid; }
      for (const name of candidates)
        if (images[name].some((v, c) => Math.abs(v - data[at + c]) > 10)) candidates.delete(name);
    }
    window.samples.push({ at: now - window.loadedAt, mean: mean.map(v => Math.round(v / grid)),
      alone: candidates.size === 1 ? [...candidates][0] : '' });
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);`;

// ------------------------------------------------------------------- movies --

const imageFile = image => path.join(work, `${image}.jpg`);
const encode = (name, images, args) => encodeMovie(options.jpeg2swf, path.join(site, name), images.map(imageFile), args);

const samplesOf = page => page.evaluate(() => window.samples);
const sinceLoad = page => page.evaluate(() => performance.now() - window.loadedAt);
// The first sample from `after` on (seconds since load) for which test holds.
const firstWhere = (samples, after, test) => samples.find(s => s.at >= after * 1000 && test(s));
// The sample whose picture was composed closest to `at` (ms since load).
const closestTo = (samples, at) => samples.reduce((best, s) => Math.abs(s.at - at) < Math.abs(best.at - at) ? s : best);
const seconds = ms => (ms / 1000).toFixed(3);

async function waitUntil(page, atSeconds) {
  const left = atSeconds * 1000 - await sinceLoad(page);
  if (left > 0) await page.waitForTimeout(left);
}

// Which slide a screenshot of the stage's middle shows: 1.., 0 for none.
const slideInScreenshot = page => slideAtMiddle(page, WIDTH, HEIGHT, SLIDES);

async function main() {
  const context = await startBrowser(options, work);
  const server = await serveMovies({ site, ruffleDir: path.resolve(options.ruffle), onLoaded: SAMPLING });
  const port = server.address().port;
  try {
    // The slides, drawn and saved as JPEG by the browser itself.
    await writeSlides(context, Object.entries(IMAGES).map(([name, colour]) => ({ file: imageFile(name), colour })), 0.95);

    encode('fade.swf', ['black', 'white'], ['--durations', '3,2', '--transitions', 'cut,fade/1']);
    // Six slides, each kind of motion once; every transition over before
    // the middle of its slide.
    const timed = { images: ['red', 'green', 'blue', 'red', 'green', 'blue'], times: [2, 1, 1, 1, 1, 2],
      transitions: 'cut,push-left/0.4,fade/0.4,wipe-up/0.3,cover-right/0.4,split-hout/0.4' };
    encode('timed.swf', timed.images, ['--durations', timed.times.join(','), '--transitions', timed.transitions]);
    encode('steered.swf', ['red', 'green', 'blue'], ['--steer', '--durations', '4,4,4', '--transitions', 'cut,fade/0.5,wipe-up/0.5']);

    {
      // Black for 3 s, then a 1 s fade to white: half way the stage is mid-grey.
      const label = 'fade';
      const { page, errors } = await openMovie(context, port, 'fade.swf');
      await waitUntil(page, 5.5);
      const samples = await samplesOf(page);
      const black = firstWhere(samples, 0, s => s.alone === 'black');
      const start = black && firstWhere(samples, black.at / 1000 + 1, s => s.alone !== 'black');
      const end = start && firstWhere(samples, start.at / 1000, s => s.alone === 'white');
      if (check(black && start && end, `${label}: black, then the fade, then white are seen`)) {
        // The fade's first step (1/24 of the way) is one interval after the
        // last black frame: from there to white, 23 intervals of 1/24 s.
        const lasted = (end.at - start.at) / 1000;
        check(Math.abs(lasted - 23 / 24) < 0.1, `${label}: the fade lasts its second (${lasted.toFixed(3)} s from its first step to white)`);
        check(Math.abs((start.at - black.at) / 1000 - 3) < 0.15,
          `${label}: the black slide lasts its 3 s up to the fade (${seconds(start.at - black.at)} s)`);
        // Half way: half a second after the fade began (one interval before its first step).
        const middle = start.at + 1000 * (0.5 - 1 / 24);
        const closest = closestTo(samples, middle);
        const grey = closest.mean;
        check(grey.every(v => Math.abs(v - 128) <= 24) && Math.max(...grey) - Math.min(...grey) <= 6,
          `${label}: half way through the fade the stage is mid-grey (rgb ${grey.join(', ')} at ${seconds(closest.at)} s; ` +
          `the fade from ${seconds(start.at)} s to ${seconds(end.at)} s)`);
        // Getting lighter all the way.
        const during = samples.filter(s => s.at >= start.at && s.at <= end.at).map(s => s.mean[0]);
        check(during.every((v, k) => k === 0 || v >= during[k - 1]), `${label}: lighter from frame to frame (${during.join(' ')})`);
      }
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }

    {
      // The pictures composed in the middle of each slide's time show that
      // slide alone (and so do screenshots there); each slide, its
      // transition included, lasts its time, from the first step of its
      // transition to the first of the next one's.
      const label = 'timed';
      const { images, times } = timed;
      const total = times.reduce((a, b) => a + b, 0);
      const { page, errors } = await openMovie(context, port, 'timed.swf');
      // Slide 1 from when its first frame shows, one interval after loading.
      const middles = times.map((t, k) => 1 / 24 + times.slice(0, k).reduce((a, b) => a + b, 0) + t / 2);
      for (const k of [0, times.length - 1]) {
        await waitUntil(page, middles[k]);
        const seen = await slideInScreenshot(page);
        check(seen === SLIDES.indexOf(IMAGES[images[k]]) + 1,
          `${label}: a screenshot half way through slide ${k + 1} shows it (${images[k]}; seen: ${['nothing', 'red', 'green', 'blue'][seen]})`);
      }
      await waitUntil(page, 1 / 24 + total + 1);
      const samples = await samplesOf(page);
      const starts = [];
      for (let k = 0; k < images.length; ++k) {
        // The slide before alone on the stage, and then not.
        const before = k > 0 && starts[k - 1] && firstWhere(samples, starts[k - 1].at / 1000, s => s.alone === images[k - 1]);
        starts.push(k === 0 ? firstWhere(samples, 0, s => s.alone === images[0])
          : before && firstWhere(samples, before.at / 1000, s => s.alone !== images[k - 1]));
      }
      if (check(starts.every(Boolean), `${label}: every slide comes (${samples.length} pictures)`)) {
        for (let k = 0; k < images.length; ++k) {
          const middle = closestTo(samples, starts[k].at + times[k] * 500);
          check(middle.alone === images[k], `${label}: half way through slide ${k + 1} (${times[k]} s) it is on the stage alone ` +
            `(${middle.alone || 'two slides'} at ${seconds(middle.at)} s)`);
        }
        const lasted = k => (starts[k + 1].at - starts[k].at) / 1000;
        check(Math.abs(lasted(0) - times[0]) < 0.15, `${label}: slide 1 lasts its ${times[0]} s (${lasted(0).toFixed(3)} s)`);
        for (let k = 1; k + 1 < images.length; ++k)
          check(Math.abs(lasted(k) - times[k]) < 0.06, `${label}: slide ${k + 1} lasts its ${times[k]} s, its transition included (${lasted(k).toFixed(3)} s)`);
        // Pictures come at 60 a second: a slide's ends are each known within
        // one, four slides together within an interval of the movie's 24 fps.
        const middle = (starts[images.length - 1].at - starts[1].at) / 1000;
        check(Math.abs(middle - 4) < 0.035, `${label}: slides 2 to 5 together last their 4 s (${middle.toFixed(3)} s)`);
      }
      const last = samples[samples.length - 1];
      check(last.alone === 'blue', `${label}: the movie stops on the last slide (${last.alone || 'two slides'} at ${seconds(last.at)} s)`);
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }

    {
      // A key in the first slide's hold: slide 2 fades in and then lasts its
      // whole 4 s, counted afresh; a key in its transition goes on to slide 3.
      const label = 'steered';
      const { page, errors } = await openMovie(context, port, 'steered.swf');
      await waitUntil(page, 1);
      const pressed = await sinceLoad(page);
      await page.keyboard.press('ArrowRight');
      await waitUntil(page, pressed / 1000 + 4.6);
      let samples = await samplesOf(page);
      const green = firstWhere(samples, pressed / 1000, s => s.alone !== 'red');
      const blue = green && firstWhere(samples, green.at / 1000 + 0.6, s => s.alone !== 'green');
      if (check(green && blue, `${label}: Right shows slide 2, and slide 3 follows`)) {
        check(green.at - pressed < 150, `${label}: slide 2's fade starts at the key (${Math.round(green.at - pressed)} ms after it)`);
        check(Math.abs((blue.at - green.at) / 1000 - 4) < 0.15, `${label}: slide 2 then lasts its 4 s (${seconds(blue.at - green.at)} s)`);
      }
      // Back to slide 2, and on again during its fade.
      await page.keyboard.press('ArrowLeft');
      await page.waitForTimeout(200);
      await page.keyboard.press('ArrowRight');
      const again = await sinceLoad(page);
      await waitUntil(page, again / 1000 + 1.5);
      samples = await samplesOf(page);
      const after = samples.filter(s => s.at > again + 700);
      check(after.length > 0 && after.every(s => s.alone === 'blue'),
        `${label}: Right during slide 2's fade goes on to slide 3 (${after.map(s => s.alone || '-').filter((v, k, a) => v !== a[k - 1]).join(', ')})`);
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }
  } finally {
    await context.close();
    server.close();
  }
}

finish('transitions_test', main, work, options.keep);
