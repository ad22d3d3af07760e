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
const http = require('http');
const { spawnSync } = require('child_process');
const { workFolder, check, finish, encoderTestOptions } = require('./harness');
const { decodePng, slideOfColour } = require('./screen');

const options = encoderTestOptions('links_test');

const work = workFolder('orvellis-links-test-');
const site = path.join(work, 'site');
fs.mkdirSync(site);

// ------------------------------------------------------------------ slides --

const WIDTH = 320, HEIGHT = 240;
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
async function slideOnScreen(page) {
  const png = await page.screenshot({ clip: { x: WIDTH / 2 - 8, y: HEIGHT / 2 - 8, width: 16, height: 16 } });
  return slideOfColour(decodePng(png), COLOURS);
}

async function waitForSlide(page, slide, timeoutMs) {
  const end = Date.now() + timeoutMs;
  do {
    if (await slideOnScreen(page) === slide) return true;
  } while (Date.now() < end);
  return false;
}

// The pointer over a point of the page: the element under it (inside the
// player's shadow root) and its cursor.
async function cursorAt(page, x, y) {
  await page.mouse.move(x - 3, y - 3);
  await page.mouse.move(x, y);
  await page.waitForTimeout(300);
  return page.evaluate(([x, y]) => {
    let element = document.elementFromPoint(x, y);
    while (element && element.shadowRoot && element.shadowRoot.elementFromPoint(x, y) !== element)
      element = element.shadowRoot.elementFromPoint(x, y);
    return element ? `${element.tagName.toLowerCase()}: ${getComputedStyle(element).cursor}` : 'nothing';
  }, [x, y]);
}

// ----------------------------------------------------------------- serving --

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.map': 'application/json',
  '.swf': 'application/x-shockwave-flash' };
const ruffleDir = path.resolve(options.ruffle);
// What the movie's web link asked the server for.
const opened = [];

function pageFor(movie) {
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
    if (name === '/talk.html') {
      opened.push(request.url);
      return send(200, TYPES['.html'], '<!doctype html><title>The talk</title><p>The talk');
    }
    if (name.startsWith('/ruffle/')) file = path.join(ruffleDir, path.basename(name));
    else if (/^\/[\w.-]+\.swf$/.test(name)) file = path.join(site, name.slice(1));
    if (file && fs.existsSync(file)) return send(200, TYPES[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
    send(404, 'text/plain', 'not found');
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ------------------------------------------------------------------- movies --

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX, as the program writes addresses.
const percentEncoded = text => [...Buffer.from(text, 'utf8')].map(b =>
  /[A-Za-z0-9._~-]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');

function encode(name, args, links) {
  const images = COLOURS.map((_, i) => path.join(work, `slide${i + 1}.jpg`));
  const linksFile = path.join(work, `${name}.links`);
  fs.writeFileSync(linksFile, links);
  const run = spawnSync(options.jpeg2swf, [...args, '--links', linksFile, ...images, '-o', path.join(site, name)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`jpeg2swf ${args.join(' ')} failed: ${run.stderr}`);
}

async function openMovie(context, port, movie) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(`http://127.0.0.1:${port}/play.html?movie=${movie}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.loadedAt !== null, null, { timeout: 30000 });
  await page.focus('#player');
  return { page, errors };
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
    const maker = await context.newPage();
    const jpegs = await maker.evaluate(([colours, sizes]) => colours.map(([r, g, b], i) => {
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = sizes[i];
      const x = canvas.getContext('2d');
      x.fillStyle = `rgb(${r},${g},${b})`;
      x.fillRect(0, 0, canvas.width, canvas.height);
      return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
    }), [COLOURS, SIZES]);
    await maker.close();
    jpegs.forEach((b64, i) => fs.writeFileSync(path.join(work, `slide${i + 1}.jpg`), Buffer.from(b64, 'base64')));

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
