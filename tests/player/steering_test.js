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

const path = require('path');
const { workFolder, check, finish, encoderTestOptions } = require('./harness');
const { slideAtMiddle, waitForSlide: waitUntilSeen, cursorAt, recordArrivals, secondsOnScreen, watch: watchSlides } = require('./screen');
const { WIDTH, HEIGHT, writeSlides, encode: encodeMovie, serveMovies, startBrowser, openMovie } = require('./movies');

const options = encoderTestOptions('steering_test');

// Everything the browser and the tools keep goes into the test's own folder.
const work = workFolder('orvellis-player-test-');
const site = path.join(work, 'site');

// ------------------------------------------------------------------ slides --

// Far apart from each other, from white (the stage before the first frame)
// and from the page around the player.
const COLOURS = [[220, 30, 30], [30, 180, 30], [40, 60, 230], [240, 200, 20], [150, 40, 180]];

// Which slide the player shows: 1.., 0 for anything else (the empty stage).
const slideOnScreen = page => slideAtMiddle(page, WIDTH, HEIGHT, COLOURS);

// Waits until slide shows; whether it did within timeoutMs.
const waitForSlide = (page, slide, timeoutMs) => waitUntilSeen(page, slide, timeoutMs, slideOnScreen);

// The slides seen over durationMs, in order, each once.
const watch = (page, durationMs) => watchSlides(page, durationMs, slideOnScreen);

// ------------------------------------------------------------------- movies --

const images = COLOURS.map((_, i) => path.join(work, `slide${i + 1}.jpg`));
const encode = (name, args) => encodeMovie(options.jpeg2swf, path.join(site, name), images, args);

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
    check(seen, `${label}: ${action} shows slide ${expected} (seen: slide ${await slideOnScreen(page)})`);
  }
}

async function main() {
  const context = await startBrowser(options, work);
  const server = await serveMovies({ site, ruffleDir: path.resolve(options.ruffle) });
  const port = server.address().port;
  try {
    // The slides, drawn and saved as JPEG by the browser itself.
    await writeSlides(context, COLOURS.map((colour, i) => ({ file: images[i], colour })));

    // Slides that last long enough that no step races a slide change; slide 2
    // shorter than the rest, to tell its own time from theirs.
    const times = [6, 3, 6, 6, 6];
    encode('steered.swf', ['--steer', '--durations', times.join(',')]);
    encode('manual.swf', ['--manual', '-l', '-r', '1']);

    {
      const label = 'steered';
      const { page, errors } = await openMovie(context, port, 'steered.swf');
      check(await waitForSlide(page, 1, 3000), `${label}: the first slide shows`);
      // The pointer over the slide stays an arrow: the button asks for no hand.
      const cursor = await cursorAt(page, WIDTH / 2 + 5, HEIGHT / 2 + 5, 5);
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
      check(await waitForSlide(page, 2, 1500), `${label}: a click shows slide 2`);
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
      check(await waitForSlide(page, 1, 3000), `${label}: the first slide shows`);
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
