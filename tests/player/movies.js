'use strict';
// What the tests that make their own movies with jpeg2swf share: slides of
// one colour each, drawn as JPEGs by the browser itself; the movies written
// with them; a page with the player served from the loopback address; and
// Chromium opening it.

const fs = require('fs');
const path = require('path');
const http = require('http');
const { spawnSync } = require('child_process');
const { openPage } = require('./harness');

// The stage of every movie these tests make, and the window the player fills.
const WIDTH = 320, HEIGHT = 240;

// Draws each slide in its colour and saves it as a JPEG: [{ file, colour:
// [r, g, b], size: [w, h] (the stage's unless given) }].
async function writeSlides(context, slides, quality = 0.9) {
  const maker = await context.newPage();
  const jpegs = await maker.evaluate(([slides, quality]) => slides.map(({ colour: [r, g, b], size: [w, h] }) => {
    const canvas = document.createElement('canvas');
    canvas.width = w; canvas.height = h;
    const x = canvas.getContext('2d');
    x.fillStyle = `rgb(${r},${g},${b})`;
    x.fillRect(0, 0, w, h);
    return canvas.toDataURL('image/jpeg', quality).split(',')[1];
  }), [slides.map(s => ({ colour: s.colour, size: s.size || [WIDTH, HEIGHT] })), quality]);
  await maker.close();
  jpegs.forEach((b64, i) => fs.writeFileSync(slides[i].file, Buffer.from(b64, 'base64')));
}

// jpeg2swf ARGS IMAGES -o MOVIE; the run's errors when it fails.
function encode(jpeg2swf, movie, images, args) {
  fs.mkdirSync(path.dirname(movie), { recursive: true });
  const run = spawnSync(jpeg2swf, [...args, ...images, '-o', movie], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`jpeg2swf ${args.join(' ')} failed: ${run.stderr}`);
}

// The page that plays `movie` on a stage-sized player; window.loadedAt is
// when the player had the movie, and `onLoaded` (script) runs then, with
// `player` at hand.
function pageFor(movie, onLoaded) {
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
player.addEventListener('loadedmetadata', () => {
  window.loadedAt = performance.now();
${onLoaded}
});
(player.ruffle ? player.ruffle() : player).load({ url: '/${movie}' });
</script></body></html>`;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.map': 'application/json',
  '.swf': 'application/x-shockwave-flash' };

// Serves /play.html?movie=NAME (the page above), the movies in `site`, the
// player in `ruffleDir` (the copy the program puts beside pages it writes),
// and whatever else `routes` answers: { '/path': (request, send) => ... }.
function serveMovies({ site, ruffleDir, onLoaded = '', routes = {} }) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    const send = (status, type, body) => {
      response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    };
    let file = null;
    if (name === '/favicon.ico') return send(204, 'image/x-icon', '');
    if (name === '/play.html') return send(200, TYPES['.html'], pageFor(url.searchParams.get('movie'), onLoaded));
    if (Object.hasOwn(routes, name)) return routes[name](request, send);
    if (name.startsWith('/ruffle/')) file = path.join(ruffleDir, path.basename(name));
    else if (/^\/[\w.-]+\.swf$/.test(name)) file = path.join(site, name.slice(1));
    if (file && fs.existsSync(file)) return send(200, TYPES[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
    send(404, 'text/plain', 'not found');
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Chromium with a window the stage's size, once the player and the browser
// are known to be there (without them the test could not be set up).
async function startBrowser(options, work) {
  const { chromium } = require(path.join(options.modules, 'playwright-core'));
  const ruffleDir = path.resolve(options.ruffle);
  if (!fs.existsSync(path.join(ruffleDir, 'ruffle.js'))) throw Object.assign(new Error(`no Ruffle in ${ruffleDir}`), { setup: true });
  if (!fs.existsSync(options.chromium)) throw Object.assign(new Error(`no Chromium at ${options.chromium}`), { setup: true });
  return chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: options.chromium, headless: true, viewport: { width: WIDTH, height: HEIGHT }, deviceScaleFactor: 1,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A new page playing `movie`, once the player has it, with the keyboard
// focus on the player; errors the page reports are kept in `errors`.
async function openMovie(context, port, movie) {
  const { page, errors } = await openPage(context, `http://127.0.0.1:${port}/play.html?movie=${movie}`);
  await page.waitForFunction(() => window.loadedAt !== null, null, { timeout: 30000 });
  // Keys go to the movie once the player has the keyboard focus; a click would
  // be taken as "next" already.
  await page.focus('#player');
  return { page, errors };
}

module.exports = { WIDTH, HEIGHT, writeSlides, encode, serveMovies, startBrowser, openMovie };
