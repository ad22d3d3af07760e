'use strict';
// What is on screen: screenshots decoded, which slide a colour is, and the
// pointer's cursor.

const zlib = require('zlib');

// The colours the stand-in soffice fills its pages with, in turn (0-255).
const PAGE_COLOURS = [[219, 31, 31], [31, 179, 31], [41, 61, 230], [240, 199, 20], [153, 41, 179]];

// PNG as page.screenshot returns it: 8-bit RGB or RGBA, not interlaced.
function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('unexpected PNG format');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + x] = (value + predicted) & 0xFF;
    }
  }
  return { width, height, channels, pixels };
}

// The slide (1..) whose colour the image shows on average; 0 for none of
// them (the empty stage, the page around it).
function slideOfColour(image, colours = PAGE_COLOURS) {
  const sum = [0, 0, 0];
  for (let i = 0; i < image.width * image.height; ++i)
    for (let c = 0; c < 3; ++c) sum[c] += image.pixels[i * image.channels + c];
  const mean = sum.map(v => v / (image.width * image.height));
  let best = 0, bestDistance = 40;  // a JPEG's colour is near its slide's, not exact
  colours.forEach((colour, i) => {
    const distance = Math.max(...colour.map((v, c) => Math.abs(v - mean[c])));
    if (distance < bestDistance) { best = i + 1; bestDistance = distance; }
  });
  return best;
}

// Starts noting when each slide comes, from the player's canvas on every
// animation frame (screenshots are too slow to time a slide on a busy
// machine): window.arrivals, {slide, at} with `at` in the page's time.
async function recordArrivals(page, colours = PAGE_COLOURS) {
  await page.evaluate(colours => {
    const canvas = document.getElementById('player').shadowRoot.querySelector('canvas');
    const context = canvas.getContext('2d', { willReadFrequently: true });
    window.arrivals = [];
    const sample = now => {
      const [r, g, b] = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
      const slide = 1 + colours.findIndex(c => Math.max(Math.abs(c[0] - r), Math.abs(c[1] - g), Math.abs(c[2] - b)) < 40);
      const last = window.arrivals[window.arrivals.length - 1];
      if (!last || last.slide !== slide) window.arrivals.push({ slide, at: now });
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  }, colours);
}

// How long `slide` stayed, in seconds, from the arrivals noted: until the
// slide after it came; null when either was not seen.
async function secondsOnScreen(page, slide) {
  const arrivals = await page.evaluate(() => window.arrivals);
  const at = s => (arrivals.find(a => a.slide === s) || {}).at;
  const lasted = at(slide) !== undefined && at(slide + 1) !== undefined ? (at(slide + 1) - at(slide)) / 1000 : null;
  return { lasted, seen: arrivals.map(a => a.slide) };
}

// Which of `colours` (slide 1..) a screenshot of the stage's middle shows, for
// a player at 0, 0 with a stage of width x height; 0 for none of them.
async function slideAtMiddle(page, width, height, colours) {
  const png = await page.screenshot({ clip: { x: width / 2 - 8, y: height / 2 - 8, width: 16, height: 16 } });
  return slideOfColour(decodePng(png), colours);
}

// Whether `slideOnScreen(page)` sees `slide` within timeoutMs.
async function waitForSlide(page, slide, timeoutMs, slideOnScreen) {
  const end = Date.now() + timeoutMs;
  do {
    if (await slideOnScreen(page) === slide) return true;
  } while (Date.now() < end);
  return false;
}

// The pointer brought onto a point of the page (from `from` pixels up and
// left of it, so that it moves there): the element under it, inside the
// player's shadow root, and its cursor.
async function cursorAt(page, x, y, from = 3) {
  await page.mouse.move(x - from, y - from);
  await page.mouse.move(x, y);
  await page.waitForTimeout(300);
  return page.evaluate(([x, y]) => {
    let element = document.elementFromPoint(x, y);
    while (element && element.shadowRoot && element.shadowRoot.elementFromPoint(x, y) !== element)
      element = element.shadowRoot.elementFromPoint(x, y);
    return element ? `${element.tagName.toLowerCase()}: ${getComputedStyle(element).cursor}` : 'nothing';
  }, [x, y]);
}

// The slides `slideOnScreen(page)` sees over durationMs, in order, each once.
async function watch(page, durationMs, slideOnScreen) {
  const seen = [];
  const end = Date.now() + durationMs;
  do {
    const slide = await slideOnScreen(page);
    if (seen[seen.length - 1] !== slide) seen.push(slide);
  } while (Date.now() < end);
  return seen;
}

module.exports = { PAGE_COLOURS, decodePng, slideOfColour, slideAtMiddle, waitForSlide, cursorAt, recordArrivals, secondsOnScreen,
  watch };
