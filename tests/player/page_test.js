#!/usr/bin/env node
'use strict';
// Pages written by orvellis-convert --page, served from the loopback address
// and opened in headless Chromium with the browser's default settings: the
// page must start the movie, take the keys at once and scale it to the
// window. The presentations are drawn by a stand-in soffice that fills each
// slide with a colour of its own, so what is on screen tells the slide.
//
//   node page_test.js --convert PATH --fake-soffice FOLDER --modules NODE_MODULES
//                     --program FOLDER [--chromium PATH] [--keep]
//
// Exit status 0 when every check passed, 1 when one failed, 2 when the
// player could not be started at all.

const fs = require('fs');
const path = require('path');
const http = require('http');
const { spawn, spawnSync } = require('child_process');
const { workFolder, check, finish, openPage } = require('./harness');
const { decodePng, slideOfColour, waitForSlide: waitUntilSeen, recordArrivals, secondsOnScreen, watch: watchSlides } = require('./screen');

const options = { convert: null, fakeSoffice: null, modules: null, program: null,
  chromium: process.env.CHROMIUM || '/usr/bin/chromium', keep: false };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--convert') options.convert = path.resolve(process.argv[++i]);
  else if (a === '--fake-soffice') options.fakeSoffice = path.resolve(process.argv[++i]);
  else if (a === '--modules') options.modules = path.resolve(process.argv[++i]);
  else if (a === '--program') options.program = path.resolve(process.argv[++i]);
  else if (a === '--chromium') options.chromium = process.argv[++i];
  else if (a === '--keep') options.keep = true;
  else { console.error(`page_test: unknown argument ${a}`); process.exit(2); }
}
if (!options.convert || !options.fakeSoffice || !options.modules || !options.program) {
  console.error('page_test: --convert, --fake-soffice, --modules and --program are needed');
  process.exit(2);
}

// Everything the browser, the program and the tools keep goes into the
// test's own folder.
const work = workFolder('orvellis-page-test-', true);

// ------------------------------------------------------------- the movies --

const SLIDES = 5;
const DELAY = 3;  // seconds a slide: long enough that no step races a change
// The stand-in's pages are 720 x 405 points: 960 x 540 pixels at 96 dpi.
const STAGE = { width: 960, height: 540 };

// Presentations the stand-in draws SLIDES slides for, under names a page
// must cope with. Names are bytes: the last one is not UTF-8.
const NAMES = [
  Buffer.from('plain.pptx'),
  Buffer.from('Q3 review \'final\' "cut" <draft> & 50% #1.pptx'),
  Buffer.concat([Buffer.from('caf'), Buffer.from([0xe9]), Buffer.from(' menu.pptx')]),
];
const decks = path.join(work, 'decks');
fs.mkdirSync(decks);
for (const name of NAMES) fs.writeFileSync(Buffer.concat([Buffer.from(decks + '/'), name]), `pages ${SLIDES}\n`);

function convert(outFolder, extra) {
  fs.mkdirSync(outFolder, { recursive: true });
  const env = { ...process.env, PATH: `${options.fakeSoffice}:${process.env.PATH}` };
  // The folder, not the names: an argument cannot carry a name that is not
  // UTF-8 from here, the folder scan reads names as bytes.
  const run = spawnSync(options.convert, ['-d', String(DELAY), '-o', outFolder, '-e', 'pptx', ...extra, decks],
    { env, encoding: 'buffer', timeout: 120000 });
  const output = `${run.stdout}${run.stderr}`;
  if (run.status !== 0) throw new Error(`orvellis-convert ${extra.join(' ')} failed (${run.status}): ${output}`);
  return output;
}

// ---------------------------------------------------------------- serving --

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.swf': 'application/x-shockwave-flash' };

// A static server that maps a path to the file of those bytes, as nginx or
// Apache do: a name that is not UTF-8 is served too.
// `cors`: as a player's host must answer pages of other sites (CDNs do).
function serveBytes(root, log, cors = false) {
  const server = http.createServer((request, response) => {
    const raw = request.url.split('?')[0];
    const bytes = Buffer.from(raw.replace(/%([0-9A-Fa-f]{2})|./gs, (m, hex) => hex ? String.fromCharCode(parseInt(hex, 16)) : m),
      'latin1');
    if (log) log.push(raw);
    const file = Buffer.concat([Buffer.from(root), bytes]);
    if (bytes.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      return response.end('not found');
    }
    const type = TYPES[path.extname(bytes.toString('latin1'))] || 'application/octet-stream';
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
    if (cors) headers['Access-Control-Allow-Origin'] = '*';
    response.writeHead(200, headers);
    response.end(fs.readFileSync(file));
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// python3 -m http.server, as the README tells people to serve a folder.
async function servePython(root) {
  const port = await new Promise(resolve => {
    const probe = http.createServer().listen(0, '127.0.0.1', () => { const p = probe.address().port; probe.close(() => resolve(p)); });
  });
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', root],
    { stdio: 'ignore' });
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise(resolve => http.get(`http://127.0.0.1:${port}/`, r => { r.resume(); resolve(true); })
      .on('error', () => resolve(false)));
    if (up) return { port, close: () => child.kill() };
    await new Promise(r => setTimeout(r, 100));
  }
  child.kill();
  throw new Error('python3 -m http.server did not start');
}

// -------------------------------------------------------------- on screen --

// Which slide shows in the middle of the player: 1.., 0 for anything else.
async function slideOnScreen(page) {
  const box = await page.evaluate(() => {
    const player = document.getElementById('player');
    if (!player) return null;
    const r = player.getBoundingClientRect();
    return { x: r.x + r.width / 2 - 8, y: r.y + r.height / 2 - 8 };
  });
  if (!box) return 0;
  const image = decodePng(await page.screenshot({ clip: { x: box.x, y: box.y, width: 16, height: 16 } }));
  return slideOfColour(image);
}

// The movie's first moments: a key pressed the instant the first slide is
// painted can come before the player takes keys for the movie (no person is
// that quick); the test waits this long after it before steering.
const SETTLE_MS = 400;

// Whether slide shows within timeoutMs.
const waitForSlide = (page, slide, timeoutMs) => waitUntilSeen(page, slide, timeoutMs, slideOnScreen);

// The slides seen over durationMs, in order, each once.
const watch = (page, durationMs) => watchSlides(page, durationMs, slideOnScreen);

// Steps through the slides by keys and clicks; each step must bring its
// slide well within a slide's time. No focus is given by the test: the page
// must have put it on the movie.
async function steps(page, list, label) {
  for (const [action, expected] of list) {
    if (action === 'click') {
      const box = await page.evaluate(() => { const r = document.getElementById('player').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
      await page.mouse.click(box[0] + box[2] / 3, box[1] + box[3] / 3);
    } else {
      await page.keyboard.press(action);
    }
    const seen = await waitForSlide(page, expected, 1500);
    const focus = seen ? '' : await page.evaluate(() => `; focus on ${document.activeElement ? document.activeElement.tagName + '#' + document.activeElement.id : 'nothing'}, page ${document.hasFocus() ? 'has' : 'lacks'} focus`);
    check(seen, `${label}: ${action} shows slide ${expected} (seen: slide ${await slideOnScreen(page)}${focus})`);
  }
}

async function main() {
  const { chromium } = require(path.join(options.modules, 'playwright-core'));
  if (!fs.existsSync(path.join(options.program, 'ruffle', 'ruffle.js')))
    throw Object.assign(new Error(`no web player in ${options.program}/ruffle`), { setup: true });
  if (!fs.existsSync(options.chromium)) throw Object.assign(new Error(`no Chromium at ${options.chromium}`), { setup: true });

  const site = path.join(work, 'site');
  const manualSite = path.join(work, 'manual');
  const remoteSite = path.join(work, 'remote');
  convert(site, ['--page']);
  convert(manualSite, ['--page', '--manual']);

  // The folder as published: a page and a movie per presentation, and one
  // copy of the player.
  const listing = fs.readdirSync(site, { encoding: 'buffer' }).map(n => n.toString('latin1')).sort();
  const expected = ['ruffle', ...NAMES.flatMap(n => {
    const stem = n.toString('latin1').replace(/\.pptx$/, '');
    return [`${stem}.html`, `${stem}.swf`];
  })].sort();
  check(JSON.stringify(listing) === JSON.stringify(expected), `the folder holds a page and a movie each, and ruffle/ (${listing.join(' | ')})`);
  const copied = fs.readdirSync(path.join(site, 'ruffle')).sort();
  check(copied.includes('ruffle.js') && copied.some(f => f.endsWith('.wasm')) &&
    JSON.stringify(copied) === JSON.stringify(fs.readdirSync(path.join(options.program, 'ruffle')).sort()),
  `the player's files are copied beside the movies (${copied.join(' ')})`);

  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: options.chromium, headless: true, viewport: { width: 800, height: 600 }, deviceScaleFactor: 1,
    // Nothing that changes how a page may play: no autoplay switch.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const python = await servePython(site);
  const byteLog = [];
  const bytes = await serveBytes(site, byteLog);
  const manualServer = await serveBytes(manualSite);
  try {
    const pageOf = name => name.toString('latin1').replace(/\.pptx$/, '.html');
    const address = name => Buffer.from(pageOf(name), 'latin1').toString('latin1')
      .split('').map(c => /[A-Za-z0-9._~-]/.test(c) ? c : '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')).join('');

    // --- steering on a served page, as python3 -m http.server serves it.
    {
      const label = 'page';
      const { page, errors } = await openPage(context, `http://127.0.0.1:${python.port}/${address(NAMES[0])}`);
      check(await page.title() === 'plain', `${label}: the presentation's name is the title (${await page.title()})`);
      check(await waitForSlide(page, 1, 20000), `${label}: the first slide shows by itself`);
      await page.waitForTimeout(SETTLE_MS);
      // Scaled to the window, proportions kept, centred.
      const box = await page.evaluate(() => { const r = document.getElementById('player').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
      check(Math.abs(box[2] - 800) <= 1 && Math.abs(box[3] - 450) <= 1 && Math.abs(box[1] - 75) <= 1 && box[0] === 0,
        `${label}: the stage fills the width of an 800 x 600 window, centred (${box.join(', ')})`);
      await steps(page, [['ArrowRight', 2], ['ArrowRight', 3], ['ArrowLeft', 2], ['End', 5], ['Home', 1]], label);
      // A click goes on to slide 2, which then keeps its whole time.
      await recordArrivals(page);
      await steps(page, [['click', 2]], label);
      await waitForSlide(page, 3, (DELAY + 2) * 1000);
      const { lasted, seen } = await secondsOnScreen(page, 2);
      check(lasted !== null && lasted > DELAY - 0.6 && lasted < DELAY + 0.5,
        `${label}: the slide reached by a click keeps its ${DELAY} s and the movie goes on by itself ` +
        `(${lasted === null ? 'never left' : lasted.toFixed(2) + ' s'}; slides seen: ${seen.join(', ')})`);

      // The window changes shape: the stage follows it, still whole.
      await page.setViewportSize({ width: 400, height: 700 });
      await page.waitForTimeout(300);
      const tall = await page.evaluate(() => { const r = document.getElementById('player').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
      check(Math.abs(tall[2] - 400) <= 1 && Math.abs(tall[3] - 225) <= 1 && Math.abs(tall[1] - (700 - 225) / 2) <= 1,
        `${label}: in a tall 400 x 700 window the stage is 400 x 225 and centred (${tall.join(', ')})`);
      check(errors.length === 0, `${label}: no errors in the page (${errors.join('; ')})`);
      await page.close();
    }

    // --- names with quotes, <, &, % and # through python's server; a name
    // that is not UTF-8 through a server that serves names as bytes.
    for (const [name, port] of [[NAMES[1], python.port], [NAMES[2], bytes.address().port]]) {
      const label = `page of "${name.toString('latin1')}"`;
      const { page, errors } = await openPage(context, `http://127.0.0.1:${port}/${address(name)}`);
      const wanted = name.toString('utf8').replace(/\.pptx$/, '');
      check(await page.title() === wanted, `${label}: titled with the name (${JSON.stringify(await page.title())})`);
      check(await waitForSlide(page, 1, 20000), `${label}: the movie plays`);
      await page.waitForTimeout(SETTLE_MS);
      await steps(page, [['ArrowRight', 2]], label);
      check(errors.length === 0, `${label}: no errors in the page (${errors.join('; ')})`);
      await page.close();
    }
    check(byteLog.some(p => p.includes('%E9%20menu.swf')), `the movie of a name that is not UTF-8 is asked for by its bytes (${byteLog.filter(p => p.endsWith('.swf')).join(' ')})`);

    // --- manual: nothing moves by itself.
    {
      const label = 'manual page';
      const { page, errors } = await openPage(context, `http://127.0.0.1:${manualServer.address().port}/${address(NAMES[0])}`);
      check(await waitForSlide(page, 1, 20000), `${label}: the first slide shows`);
      const still = await watch(page, (2 * DELAY + 0.5) * 1000);
      check(JSON.stringify(still) === '[1]', `${label}: slide 1 waits for the viewer for twice the delay (seen: ${JSON.stringify(still)})`);
      await steps(page, [['ArrowRight', 2]], label);
      const waiting = await watch(page, (DELAY + 1) * 1000);
      check(JSON.stringify(waiting) === '[2]', `${label}: slide 2 waits past the delay too (seen: ${JSON.stringify(waiting)})`);
      check(errors.length === 0, `${label}: no errors in the page (${errors.join('; ')})`);
      await page.close();
    }

    // --- the player loaded from elsewhere: nothing copied, the page plays.
    {
      const label = 'player from an address';
      const players = await serveBytes(options.program, null, true);
      try {
        convert(remoteSite, ['--page', '--player-url', `http://127.0.0.1:${players.address().port}/ruffle/`]);
        check(!fs.existsSync(path.join(remoteSite, 'ruffle')), `${label}: no copy of the player beside the movies`);
        const server = await serveBytes(remoteSite);
        const { page, errors } = await openPage(context, `http://127.0.0.1:${server.address().port}/${address(NAMES[0])}`);
        check(await waitForSlide(page, 1, 20000), `${label}: the movie plays`);
        check(errors.length === 0, `${label}: no errors in the page (${errors.join('; ')})`);
        await page.close();
        server.close();
      } finally {
        players.close();
      }
    }

    // --- without JavaScript: a plain link to the movie.
    {
      const label = 'without JavaScript';
      const noScript = await chromium.launch({ executablePath: options.chromium, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
      try {
        const page = await (await noScript.newContext({ javaScriptEnabled: false })).newPage();
        await page.goto(`http://127.0.0.1:${python.port}/${address(NAMES[1])}`, { waitUntil: 'load' });
        const link = await page.evaluate(() => { const a = document.querySelector('a[href]'); return a ? { href: a.href, text: a.textContent, shown: a.getClientRects().length > 0 } : null; });
        check(link !== null && link.shown, `${label}: a link is shown (${JSON.stringify(link)})`);
        if (link) {
          const status = await new Promise(resolve => http.get(link.href, r => { r.resume(); resolve(r.statusCode); }).on('error', () => resolve(0)));
          check(status === 200 && link.href.endsWith('.swf'), `${label}: the link fetches the movie (${status} ${link.href})`);
        }
      } finally {
        await noScript.close();
      }
    }

    // --- straight from disk: the movie plays, or the page says how to serve it.
    {
      const label = 'opened from disk';
      const { page } = await openPage(context, 'file://' + path.join(site, 'plain.html'));
      // Whichever comes first: the first slide, or the page's word on it.
      let played = false, hint = '';
      for (const end = Date.now() + 20000; !played && !hint && Date.now() < end;) {
        played = await slideOnScreen(page) === 1;
        hint = await page.evaluate(() => { const p = document.getElementById('fallback'); return p ? p.textContent : ''; });
      }
      console.log(`INFO ${label}: ${played ? 'the movie plays' : 'the page says: ' + hint}`);
      check(played || /http\.server/.test(hint), `${label}: the movie plays or the page says how to serve the folder`);
      await page.close();
    }
  } finally {
    await context.close();
    python.close();
    bytes.close();
    manualServer.close();
  }
}

finish('page_test', main, work, options.keep);
