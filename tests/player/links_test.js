#!/usr/bin/env node
'use strict';
// Movies with links played in the real player: Ruffle's web build in
// headless Chromium, served from the loopback address. Every slide is one
// colour, and what is on screen tells which slide shows. Slide 1 is smaller
// than the stage, so its links sit where the centred slide does.
//
//   node links_test.js --jpeg2swf PATH --modules NODE_MODULES --ruffle FOLDER [--chromium PATH] [--keep]
//
// Exit status 0 when every check passed, 1 when one failed, 2 when the player
// could not be started at all.

const fs = require('fs');
const path = require('path');
const { workFolder, check, finish, encoderTestOptions } = require('./harness');
const { slideAtMiddle, waitForSlide: waitUntilSeen, cursorAt } = require('./screen');
const { WIDTH, HEIGHT, writeSlides, encode: encodeMovie, serveMovies, startBrowser, openMovie } = require('./movies');

const options = encoderTestOptions('links_test');

const work = workFolder('orvellis-links-test-');
const site = path.join(work, 'site');

// ------------------------------------------------------------------ slides --

const COLOURS = [[220, 30, 30], [30, 180, 30], [40, 60, 230]];
// Slide 1 is 240 x 180, centred on the 320 x 240 stage: at 40, 30.
const SIZES = [[240, 180], [WIDTH, HEIGHT], [WIDTH, HEIGHT]];
const FIRST = { x: 40, y: 30, width: 240, height: 180 };

// Slide 1's links, as parts of the slide: a web address and a jump to slide 3.
const WEB = { left: 0.1, top: 0.1, right: 0.4, bottom: 0.3 };
const JUMP = { left: 0.6, top: 0.6, right: 0.9, bottom: 0.9 };
// The middle of an area, on the stage (and the page, whose player sits at 0, 0).
const middleOf = area => ({ x: FIRST.x + FIRST.width * (area.left + area.right) / 2,
  y: FIRST.y + FIRST.height * (area.top + area.bottom) / 2 });

// Which slide the player shows at the stage's middle: 1.., 0 for anything else.
const slideOnScreen = page => slideAtMiddle(page, WIDTH, HEIGHT, COLOURS);

// Whether slide shows within timeoutMs.
const waitForSlide = (page, slide, timeoutMs) => waitUntilSeen(page, slide, timeoutMs, slideOnScreen);

// ----------------------------------------------------------------- serving --

// What the movie's web link asked the server for.
const opened = [];

// The web link's address on this server: noted, and a page to show.
const routes = {
  '/talk.html': (request, send) => {
    opened.push(request.url);
    return send(200, 'text/html', '<!doctype html><title>The talk</title><p>The talk');
  },
};

// ------------------------------------------------------------------- movies --

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX, as the program writes addresses.
const percentEncoded = text => [...Buffer.from(text, 'utf8')].map(b =>
  /[A-Za-z0-9._~-]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');

const images = COLOURS.map((_, i) => path.join(work, `slide${i + 1}.jpg`));

function encode(name, args, links) {
  const linksFile = path.join(work, `${name}.links`);
  fs.writeFileSync(linksFile, links);
  encodeMovie(options.jpeg2swf, path.join(site, name), images, [...args, '--links', linksFile]);
}

async function main() {
  const context = await startBrowser(options, work);
  const server = await serveMovies({ site, ruffleDir: path.resolve(options.ruffle), routes });
  const port = server.address().port;
  try {
    await writeSlides(context, COLOURS.map((colour, i) => ({ file: images[i], colour, size: SIZES[i] })));

    // The web link goes to this server (no network needed), the other to slide 3.
    const address = `http://127.0.0.1:${port}/talk.html?from=slide%201`;
    const line = (area, kind, target) => ['1', area.left, area.top, area.right, area.bottom, kind, target].join('\t');
    const links = `${line(WEB, 'address', percentEncoded(address))}\n${line(JUMP, 'slide', 3)}\n`;
    // Slides long enough that nothing moves on by itself while the test clicks.
    const movies = [
      { name: 'steered.swf', args: ['--steer', '--durations', '60,60,60'] },
      { name: 'timed.swf', args: ['-r', '0.02'], timed: true },
      { name: 'manual-transitions.swf', args: ['--manual', '--transitions', 'cut,fade/0.3,fade/0.3'] },
    ];
    for (const movie of movies) encode(movie.name, movie.args, links);

    for (const movie of movies) {
      const label = movie.name.replace('.swf', '');
      const { page, errors } = await openMovie(context, port, movie.name);
      check(await waitForSlide(page, 1, 3000), `${label}: the first slide shows`);

      // A hand over each link; an arrow off them, also where the web link
      // would be if it were not placed with the centred slide.
      const web = middleOf(WEB), jump = middleOf(JUMP);
      for (const [what, point, hand] of [['the web link', web, true], ['the slide link', jump, true],
        ['the slide off the links', { x: WIDTH / 2, y: HEIGHT / 2 }, false],
        ['the stage beside slide 1', { x: FIRST.x + FIRST.width * WEB.left, y: FIRST.y / 2 }, false],
        ['the web link\'s area on the stage, not the slide', { x: FIRST.width * (WEB.left + WEB.right) / 2 - 8, y: FIRST.height * (WEB.top + WEB.bottom) / 2 - 8 }, false]]) {
        const cursor = await cursorAt(page, point.x, point.y);
        check(hand ? cursor === 'canvas: pointer' : /^canvas: (auto|default)$/.test(cursor),
          `${label}: ${hand ? 'a hand' : 'an arrow'} over ${what} (${cursor})`);
      }

      // The web link: a new page at its address; the movie stays on slide 1.
      const before = opened.length;
      const popup = context.waitForEvent('page', { timeout: 5000 }).catch(() => null);
      await page.mouse.click(web.x, web.y);
      const tab = await popup;
      if (check(tab !== null, `${label}: a click on the web link opens a new page`)) {
        await tab.waitForLoadState('load', { timeout: 5000 }).catch(() => {});
        check(tab.url() === address, `${label}: the new page is the link's address (${tab.url()})`);
        await tab.close();
      }
      check(opened.length === before + 1 && opened[before] === '/talk.html?from=slide%201',
        `${label}: the address is asked for once (${opened.slice(before).join(', ') || 'not at all'})`);
      await page.bringToFront();
      await page.waitForTimeout(500);
      check(await slideOnScreen(page) === 1, `${label}: the movie stays on slide 1 after the web link`);

      // A click elsewhere on slide 1 goes on to slide 2 (in a steered movie),
      // and the keys still steer.
      if (!movie.timed) {
        await page.mouse.click(WIDTH / 2, HEIGHT / 2);
        check(await waitForSlide(page, 2, 2000), `${label}: a click elsewhere on slide 1 shows slide 2 (seen: ${await slideOnScreen(page)})`);
        await page.focus('#player');
        await page.keyboard.press('Home');
        check(await waitForSlide(page, 1, 2000), `${label}: Home goes back to slide 1 (seen: ${await slideOnScreen(page)})`);
      }

      // The slide link: slide 3.
      await page.mouse.click(jump.x, jump.y);
      check(await waitForSlide(page, 3, 2000), `${label}: a click on the slide link shows slide 3 (seen: ${await slideOnScreen(page)})`);
      // Slide 3 has no links: the pointer is an arrow where they were.
      const cursor = await cursorAt(page, web.x, web.y);
      check(/^canvas: (auto|default)$/.test(cursor), `${label}: slide 1's links are gone with it (${cursor} where the web link was)`);
      await page.waitForTimeout(1000);
      check(await slideOnScreen(page) === 3, `${label}: slide 3 stays`);
      check(errors.length === 0, `${label}: no errors from the player (${errors.join('; ')})`);
      await page.close();
    }
  } finally {
    await context.close();
    server.close();
  }
}

finish('links_test', main, work, options.keep);
