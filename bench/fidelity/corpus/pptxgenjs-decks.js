// Decks as a web app or a reporting script writes them: pptxgenjs, its own
// masters with footers and slide numbers, tables with hairline rules, native
// charts, photos, and placeholders a user left empty.
//
//   node pptxgenjs-decks.js OUT_FOLDER PHOTO_FOLDER
//
// PHOTO_FOLDER holds photo1.jpg ... photo4.jpg (1920 x 1080) and
// photo5.jpg (1600 x 1200).
'use strict';
const path = require('path');
const pptxgen = require('pptxgenjs');

const [out, photos] = process.argv.slice(2);
const photo = (n) => path.join(photos, `photo${n}.jpg`);

const regions = ['North', 'South', 'East', 'West', 'Central', 'Islands'];
const quarters = ['Q1', 'Q2', 'Q3', 'Q4'];
const series = (seed, n, base) =>
  Array.from({ length: n }, (_, i) => Math.round(base + 40 * Math.sin(seed + i * 1.3) + 7 * i));

// The rules of a table as Office draws them by default: 0.75 pt, grey.
const hairline = { type: 'solid', pt: 0.75, color: '7F7F7F' };

function tableRows(seed, cols, rows) {
  const head = ['Region', ...quarters.slice(0, cols - 2), 'Total'].map((t) => ({
    text: t, options: { bold: true, fill: { color: 'DCE6F2' } },
  }));
  const body = regions.slice(0, rows).map((r, i) => {
    const v = series(seed + i, cols - 2, 120);
    return [r, ...v.map(String), String(v.reduce((a, b) => a + b, 0))];
  });
  return [head, ...body];
}

// A master the way a company template has it: a band, a footer line, the
// slide number, and title and body placeholders.
function masters(pres, W, H, colour) {
  pres.defineSlideMaster({
    title: 'CONTENT',
    background: { color: 'FFFFFF' },
    objects: [
      { rect: { x: 0, y: 0, w: W, h: 0.28, fill: { color: colour } } },
      { line: { x: 0.4, y: H - 0.5, w: W - 0.8, h: 0, line: { color: 'BFBFBF', width: 0.75 } } },
      { text: { text: 'Northwind Traders · Internal', options: { x: 0.4, y: H - 0.45, w: 5, h: 0.3, fontSize: 10, color: '595959', fontFace: 'Calibri' } } },
      { placeholder: { options: { name: 'title', type: 'title', x: 0.4, y: 0.4, w: W - 0.8, h: 0.8, fontSize: 28, fontFace: 'Calibri Light', color: '1F1F1F' }, text: '' } },
      { placeholder: { options: { name: 'body', type: 'body', x: 0.4, y: 1.35, w: W - 0.8, h: H - 2.0, fontSize: 18, fontFace: 'Calibri', color: '262626' }, text: '' } },
    ],
    slideNumber: { x: W - 1.0, y: H - 0.45, w: 0.6, h: 0.3, fontSize: 10, color: '595959', fontFace: 'Calibri', align: 'right' },
  });
  pres.defineSlideMaster({
    title: 'TITLE',
    background: { color: colour },
    objects: [
      { placeholder: { options: { name: 'title', type: 'title', x: 0.6, y: H * 0.3, w: W - 1.2, h: 1.2, fontSize: 40, bold: true, color: 'FFFFFF', fontFace: 'Calibri Light' }, text: '' } },
      { placeholder: { options: { name: 'subtitle', type: 'body', x: 0.6, y: H * 0.3 + 1.3, w: W - 1.2, h: 0.8, fontSize: 20, color: 'F2F2F2', fontFace: 'Calibri' }, text: '' } },
    ],
  });
}

function titleSlide(pres, title, subtitle) {
  const s = pres.addSlide({ masterName: 'TITLE' });
  s.addText(title, { placeholder: 'title' });
  // Left as the template gave it more often than not.
  s.addText(subtitle || '', { placeholder: 'subtitle' });
  return s;
}

function content(pres, title) {
  const s = pres.addSlide({ masterName: 'CONTENT' });
  s.addText(title, { placeholder: 'title' });
  return s;
}

function bullets(lines, size) {
  return lines.map((t) => (Array.isArray(t)
    ? { text: t[0], options: { bullet: { indent: 18 }, indentLevel: 1, fontSize: size - 2 } }
    : { text: t, options: { bullet: true, fontSize: size } }));
}

function bar(pres, s, seed, box, opts = {}) {
  s.addChart(pres.charts.BAR, [
    { name: '2023', labels: quarters, values: series(seed, 4, 90) },
    { name: '2024', labels: quarters, values: series(seed + 2, 4, 110) },
  ], { ...box, barDir: 'col', barGrouping: 'clustered', showValue: true, dataLabelFontSize: 10,
    catAxisLabelFontSize: 11, valAxisLabelFontSize: 10, showLegend: true, legendPos: 'b', legendFontSize: 11,
    chartColors: ['4472C4', 'ED7D31'], valGridLine: { color: 'D9D9D9', size: 0.75 }, ...opts });
}

function line(pres, s, seed, box) {
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  s.addChart(pres.charts.LINE, [
    { name: 'Orders', labels: months, values: series(seed, 12, 200) },
    { name: 'Returns', labels: months, values: series(seed + 5, 12, 60) },
  ], { ...box, lineSize: 2, lineDataSymbol: 'circle', lineDataSymbolSize: 6, catAxisLabelFontSize: 10,
    valAxisLabelFontSize: 10, showLegend: true, legendPos: 'r', legendFontSize: 10,
    chartColors: ['5B9BD5', 'A5A5A5'], valGridLine: { color: 'D9D9D9', size: 0.75 } });
}

function pie(pres, s, seed, box) {
  s.addChart(pres.charts.PIE, [
    { name: 'Share', labels: regions.slice(0, 5), values: series(seed, 5, 50).map((v) => Math.abs(v) + 5) },
  ], { ...box, showPercent: true, showValue: false, dataLabelColor: 'FFFFFF', dataLabelFontSize: 11,
    showLegend: true, legendPos: 'r', legendFontSize: 11,
    chartColors: ['4472C4', 'ED7D31', 'A5A5A5', 'FFC000', '5B9BD5'] });
}

function bigNumber(s, x, y, w, value, caption, size, colour) {
  s.addText(value, { x, y, w, h: size / 60, fontSize: size, bold: true, color: colour, fontFace: 'Calibri', align: 'center' });
  s.addText(caption, { x, y: y + size / 60, w, h: 0.4, fontSize: 12, color: '595959', fontFace: 'Calibri', align: 'center' });
}

function smallPrint(s, x, y, w, h, seed) {
  s.addText(
    `Notes: figures in thousands of euros, rounded; Q4 ${2024} is an estimate until the audit of week ${seed + 3}. ` +
    'Regional totals include the islands from March on; returns are booked in the month they arrive. ' +
    `Source: finance data warehouse, extract ${seed}1-07, checked by two people.`,
    { x, y, w, h, fontSize: 10, color: '404040', fontFace: 'Calibri', valign: 'top' });
}

function photoSlide(pres, s, n, W, H, caption) {
  s.background = { path: photo(n) };
  if (caption) {
    s.addShape(pres.shapes.RECTANGLE, { x: 0, y: H - 1.1, w: W, h: 1.1, fill: { color: '000000', transparency: 45 } });
    s.addText(caption, { x: 0.5, y: H - 1.0, w: W - 1, h: 0.9, fontSize: 24, color: 'FFFFFF', fontFace: 'Calibri' });
  }
}

async function quarterly() {  // 13.33 x 7.5 in, 14 slides
  const pres = new pptxgen();
  pres.layout = 'LAYOUT_WIDE'; pres.title = 'Quarterly review';
  const W = 13.333, H = 7.5;
  masters(pres, W, H, '1F4E79');
  titleSlide(pres, 'Quarterly review', 'Finance · fourth quarter');
  let s = content(pres, 'Agenda');
  s.addText(bullets(['Results by region', 'Orders and returns', 'Market share', ['Islands, first full year'], 'Outlook'], 20), { placeholder: 'body' });
  s = content(pres, 'Revenue by quarter');
  bar(pres, s, 1, { x: 0.5, y: 1.4, w: 7.6, h: 5.2 });
  smallPrint(s, 8.4, 1.5, 4.4, 2.5, 1);
  s = content(pres, 'Results by region');
  s.addTable(tableRows(3, 6, 6), { x: 0.5, y: 1.5, w: 12.3, colW: [2.5, 1.96, 1.96, 1.96, 1.96, 1.96], fontSize: 12, fontFace: 'Calibri', border: hairline, align: 'right', rowH: 0.42 });
  smallPrint(s, 0.5, 4.7, 8, 1.2, 3);
  s = content(pres, 'The year in three numbers');
  bigNumber(s, 0.6, 2.0, 3.8, '94%', 'orders delivered on time', 80, '1F4E79');
  bigNumber(s, 4.7, 2.0, 3.8, '1,284', 'new customers', 72, 'C55A11');
  bigNumber(s, 8.8, 2.0, 3.8, '3.7', 'days from order to door', 88, '548235');
  s = content(pres, 'Orders and returns, month by month');
  line(pres, s, 4, { x: 0.5, y: 1.4, w: 12.3, h: 5.3 });
  s = content(pres, 'Market share');
  pie(pres, s, 5, { x: 0.5, y: 1.4, w: 7, h: 5.3 });
  s.addText(bullets(['North keeps the lead', 'Islands grew fastest', ['from 2% to 6% in a year'], 'West flat'], 16), { x: 8, y: 1.8, w: 4.8, h: 3 });
  s = pres.addSlide(); photoSlide(pres, s, 1, W, H, 'Our new depot in the north, opened in May');
  s = content(pres, 'What the teams said');
  s.addText(bullets(['Shorter routes saved half a day per truck', ['measured over 212 trips'], 'Two sites still wait for scanners', 'The ferry timetable changes in April', ['plan the island runs again'], 'Training done for 38 of 41 drivers'], 14), { placeholder: 'body' });
  s = content(pres, 'Costs');
  s.addTable(tableRows(7, 4, 5), { x: 0.5, y: 1.5, w: 6.2, fontSize: 11, fontFace: 'Calibri', border: hairline, align: 'right' });
  bar(pres, s, 8, { x: 7.0, y: 1.4, w: 5.8, h: 4.8 }, { barDir: 'bar', showLegend: false });
  s = content(pres, '');  // a slide whose title placeholder was never filled
  s.addImage({ path: photo(2), x: 0.5, y: 1.3, w: 7.2, h: 4.05 });
  s.addText('Site visit, March: the loading bay after the rebuild. Eight doors instead of five, and a roof over the waiting lane.', { x: 8.0, y: 1.4, w: 4.8, h: 2, fontSize: 12, color: '404040' });
  s = content(pres, 'Outlook');
  s.addText(bullets(['Two more depots by autumn', 'Scanners at every site', 'Returns under 5%'], 24), { placeholder: 'body' });
  s = content(pres, 'Appendix: definitions');
  smallPrint(s, 0.5, 1.5, 6, 2, 9);
  s.addText(bullets(['On time: delivered by the promised day', 'New customer: first order in the year', 'Return: any parcel sent back, for any cause'], 11), { x: 6.8, y: 1.5, w: 6, h: 2.5 });
  titleSlide(pres, 'Thank you', '');
  await pres.writeFile({ fileName: path.join(out, 'pg-quarterly.pptx') });
}

async function classroom() {  // 4:3, 10 x 7.5 in, 12 slides
  const pres = new pptxgen();
  pres.layout = 'LAYOUT_4x3'; pres.title = 'Introduction to statistics';
  const W = 10, H = 7.5;
  masters(pres, W, H, '7030A0');
  titleSlide(pres, 'Introduction to statistics', '');
  const topics = ['Mean and median', 'Spread', 'Samples', 'Distributions', 'Correlation', 'Tests'];
  topics.forEach((t, i) => {
    const s = content(pres, `${i + 1}. ${t}`);
    if (i % 3 === 0) {
      s.addText(bullets([`Definition of ${t.toLowerCase()}`, ['in words', 'as a formula'], 'A worked example', 'Common mistakes', ['mixing up the two', 'rounding too early']], 18), { placeholder: 'body' });
    } else if (i % 3 === 1) {
      s.addTable([['x', 'y', 'x·y', 'x²'], ...[1, 2, 3, 4, 5, 6].map((x) => [x, x * 2 + (x % 3), x * (x * 2 + (x % 3)), x * x].map(String))],
        { x: 0.5, y: 1.5, w: 5, fontSize: 12, border: hairline, align: 'center', fontFace: 'Calibri' });
      s.addText('Fill in the last two columns before the next lesson. Check that the sums match the ones on the sheet; the answers are on page 41.', { x: 5.9, y: 1.5, w: 3.6, h: 2.5, fontSize: 12, color: '404040' });
    } else {
      line(pres, s, i, { x: 0.5, y: 1.4, w: 9, h: 4.2 });
      smallPrint(s, 0.5, 5.7, 9, 1.1, i);
    }
  });
  let s = content(pres, 'Your score');
  bigNumber(s, 1, 1.8, 8, '87 / 100', 'class median on the mid-term', 66, '7030A0');
  s = content(pres, 'Grades');
  pie(pres, s, 12, { x: 0.5, y: 1.4, w: 9, h: 5.2 });
  s = pres.addSlide(); photoSlide(pres, s, 5, W, H, 'Field trip: counting birds at the lake');
  s = content(pres, 'Homework');
  s.addText(bullets(['Exercises 3.1 to 3.9', 'Read chapter 4', ['skip 4.3'], 'Bring a calculator'], 20), { placeholder: 'body' });
  s = content(pres, '');
  s.addText('', { placeholder: 'body' });  // an empty slide kept as a pause
  await pres.writeFile({ fileName: path.join(out, 'pg-classroom.pptx') });
}

async function dashboard() {  // 16:9, 10 x 5.625 in, 10 slides
  const pres = new pptxgen();
  pres.layout = 'LAYOUT_16x9'; pres.title = 'Weekly dashboard';
  const W = 10, H = 5.625;
  masters(pres, W, H, '2E7D32');
  titleSlide(pres, 'Weekly dashboard', 'Week 14');
  for (let i = 0; i < 8; i++) {
    const s = content(pres, ['Visits', 'Sign-ups', 'Orders', 'Revenue', 'Support tickets', 'Uptime', 'Returns', 'Stock'][i]);
    switch (i % 4) {
      case 0:
        bigNumber(s, 0.3, 1.4, 3.6, String(1200 + i * 317), 'this week', 60, '2E7D32');
        line(pres, s, i, { x: 4.0, y: 1.2, w: 5.7, h: 3.6 });
        break;
      case 1:
        bar(pres, s, i, { x: 0.3, y: 1.2, w: 5.5, h: 3.7 });
        s.addTable(tableRows(i, 4, 5), { x: 6.0, y: 1.3, w: 3.7, fontSize: 10, border: hairline, align: 'right' });
        break;
      case 2:
        pie(pres, s, i, { x: 0.3, y: 1.2, w: 5, h: 3.7 });
        bigNumber(s, 5.6, 1.6, 4, `${40 + i}%`, 'from returning customers', 72, 'C00000');
        break;
      default:
        s.addTable(tableRows(i, 6, 6), { x: 0.4, y: 1.3, w: 9.2, fontSize: 10, border: hairline, align: 'right', rowH: 0.3 });
        smallPrint(s, 0.4, 3.7, 9.2, 0.9, i);
    }
  }
  const s = content(pres, 'Next week');
  s.addText(bullets(['Launch the spring catalogue', 'Fix the checkout timeout', ['seen on 0.4% of orders'], 'Hire two more agents'], 16), { placeholder: 'body' });
  await pres.writeFile({ fileName: path.join(out, 'pg-dashboard.pptx') });
}

async function album() {  // 13.33 x 7.5 in, 8 slides of photos
  const pres = new pptxgen();
  pres.layout = 'LAYOUT_WIDE'; pres.title = 'Company outing';
  const W = 13.333, H = 7.5;
  masters(pres, W, H, '404040');
  titleSlide(pres, 'Company outing', '');
  for (let i = 1; i <= 7; i++) {
    const s = pres.addSlide();
    if (i % 3 === 0) {
      s.background = { color: '111111' };
      s.addImage({ path: photo(i % 5 + 1), x: 0.4, y: 0.4, w: 6.1, h: i % 5 + 1 === 5 ? 4.575 : 3.43 });
      s.addImage({ path: photo((i + 1) % 5 + 1), x: 6.8, y: 0.4, w: 6.1, h: (i + 1) % 5 + 1 === 5 ? 4.575 : 3.43 });
      s.addText(`Day ${i}: the morning and the afternoon`, { x: 0.4, y: 6.6, w: 12.5, h: 0.5, fontSize: 12, color: 'D9D9D9' });
    } else {
      photoSlide(pres, s, (i % 4) + 1, W, H, i % 2 ? `Day ${i}` : '');
    }
  }
  await pres.writeFile({ fileName: path.join(out, 'pg-album.pptx') });
}

(async () => {
  await quarterly();
  await classroom();
  await dashboard();
  await album();
})().catch((e) => { console.error(e); process.exit(1); });
