#!/usr/bin/env python3
"""Fills one of LibreOffice's own presentation templates the way a user does:
the template's slides repeated, its title and outline placeholders typed
into, a subtitle left empty here and there, photos inserted, a table with
hairline rules, a big figure, footer and slide numbers switched on from the
master. The template's masters, backgrounds and pictures stay as they are;
headless soffice then saves the result in the formats users bring.

    fill-template.py TEMPLATE.otp OUT.otp SLIDES SEED PHOTO...
"""
import html
import re
import sys
import zipfile

template, out, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
photos = sys.argv[5:]

TOPICS = [
    ('Where we stand', ['Three of five milestones reached', 'Budget used: 58%', 'Two people joined the team', 'The pilot site opens in May']),
    ('What users told us', ['Setup takes too long', 'The printed guide is still read', 'Night shifts need a simpler screen', 'Most want the report by mail']),
    ('Plan for the summer', ['Finish the second site', 'Train the trainers', 'Move the archive', 'Write the handbook']),
    ('Risks', ['Supplier delays of up to six weeks', 'Holiday season', 'The old server must stay until August']),
    ('Lessons learnt', ['Start the paperwork early', 'Test with real data', 'Keep the meetings short', 'Write things down']),
    ('Next steps', ['Sign the contract', 'Order the hardware', 'Plan the opening day']),
]
SMALL = ('Source: project office, status of 3 March. Figures rounded; the last column is a forecast '
         'and will change when the invoices of the second site arrive.')

content = None
styles_extra = []
with zipfile.ZipFile(template) as z:
    members = [(i, z.read(i.filename)) for i in z.infolist()]
files = {i.filename: data for i, data in members}
content = files['content.xml'].decode('utf-8')

head, rest = content.split('<office:presentation>', 1)
body, tail = rest.split('</office:presentation>', 1)
pages = re.findall(r'<draw:page .*?</draw:page>', body, re.S)
first_page_at = body.find('<draw:page ')
before = body[:first_page_at]
after = body[body.rfind('</draw:page>') + len('</draw:page>'):]
if not pages:
    sys.exit(f'{template}: no slides')

# Styles of our own content: small print, a big figure, table cells with
# 0.75 pt rules.
auto = ('<style:style style:name="CorpusSmall" style:family="paragraph"><style:text-properties fo:font-size="11pt"/></style:style>'
        '<style:style style:name="CorpusBig" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/>'
        '<style:text-properties fo:font-size="80pt" fo:font-weight="bold" fo:color="#c0504d"/></style:style>'
        '<style:style style:name="CorpusCellP" style:family="paragraph"><style:text-properties fo:font-size="12pt" fo:color="#262626"/></style:style>'
        '<style:style style:name="CorpusCell" style:family="table-cell"><style:graphic-properties draw:fill="none"/>'
        '<style:paragraph-properties fo:border="0.75pt solid #7f7f7f"/></style:style>'
        '<style:style style:name="CorpusHeadCell" style:family="table-cell"><style:graphic-properties draw:fill="solid" draw:fill-color="#dce6f2"/>'
        '<style:paragraph-properties fo:border="0.75pt solid #7f7f7f"/></style:style>'
        '<style:style style:name="CorpusCol" style:family="table-column"><style:table-column-properties style:column-width="4cm"/></style:style>'
        '<style:style style:name="CorpusRow" style:family="table-row"><style:table-row-properties style:row-height="0.8cm"/></style:style>'
        '<style:style style:name="CorpusNone" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>')
head = head.replace('</office:automatic-styles>', auto + '</office:automatic-styles>', 1)
# Footer and slide number from the master on every slide.


def show_footer(m):
    tag = re.sub(r'\s+presentation:display-(?:footer|page-number)="[^"]*"', '', m.group(0))
    return tag.replace('<style:drawing-page-properties', '<style:drawing-page-properties presentation:display-footer="true" presentation:display-page-number="true"', 1)


head = re.sub(r'<style:drawing-page-properties[^>]*>', show_footer, head)

# The slide size is the layout the masters use: the widest page layout.
sizes = re.findall(r'fo:page-width="([0-9.]+)cm" fo:page-height="([0-9.]+)cm"', files['styles.xml'].decode('utf-8'))
W, H = max(((float(w), float(h)) for w, h in sizes), key=lambda s: s[0])


def text_box(paragraphs):
    return '<draw:text-box>' + ''.join(paragraphs) + '</draw:text-box>'


def bullets(items, small=False):
    style = ' text:style-name="CorpusSmall"' if small else ''
    return ('<text:list>' + ''.join(f'<text:list-item><text:p{style}>{html.escape(t)}</text:p></text:list-item>' for t in items)
            + '</text:list>')


def fill(frame, cls, text):
    """Types TEXT into a placeholder frame, as clicking into it does."""
    frame = frame.replace(' presentation:placeholder="true"', '')
    return re.sub(r'<draw:text-box\s*/>|<draw:text-box>.*?</draw:text-box>', lambda _: text_box(text), frame, count=1, flags=re.S)


def table(x, y, rows):
    cols = len(rows[0])
    out = [f'<draw:frame draw:style-name="CorpusNone" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" svg:width="{4 * cols}cm" svg:height="{0.8 * len(rows):.1f}cm">'
           '<table:table table:use-first-row-styles="true">']
    out += ['<table:table-column table:style-name="CorpusCol"/>'] * cols
    for r, row in enumerate(rows):
        out.append('<table:table-row table:style-name="CorpusRow">')
        for cell in row:
            st = 'CorpusHeadCell' if r == 0 else 'CorpusCell'
            out.append(f'<table:table-cell table:style-name="{st}"><text:p text:style-name="CorpusCellP">{html.escape(cell)}</text:p></table:table-cell>')
        out.append('</table:table-row>')
    out.append('</table:table></draw:frame>')
    return ''.join(out)


def picture(n, x, y, w, h):
    return (f'<draw:frame draw:style-name="CorpusNone" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" svg:width="{w:.2f}cm" svg:height="{h:.2f}cm">'
            f'<draw:image xlink:href="Pictures/corpus-photo{n}.jpg" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>')


def free_text(x, y, w, h, style, text):
    return (f'<draw:frame draw:style-name="CorpusNone" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" svg:width="{w:.2f}cm" svg:height="{h:.2f}cm">'
            f'<draw:text-box><text:p text:style-name="{style}">{html.escape(text)}</text:p></draw:text-box></draw:frame>')


made = []
for k in range(count):
    page = pages[0] if k == 0 else pages[1 + (k - 1) % (len(pages) - 1)] if len(pages) > 1 else pages[0]
    page = re.sub(r'draw:name="[^"]*"', f'draw:name="Slide {k + 1}"', page, count=1)
    page = page.replace('<draw:page ', '<draw:page presentation:use-footer-name="corpusfooter" ', 1)
    topic, items = TOPICS[(k + seed) % len(TOPICS)]
    kind = (k + seed) % 5 if k else -1
    notes_at = page.find('<presentation:notes')
    slide, notes = (page[:notes_at], page[notes_at:]) if notes_at >= 0 else (page[:-len('</draw:page>')], '</draw:page>')

    seen = set()

    def one(m):
        frame = m.group(0)
        cls = re.search(r'presentation:class="([^"]+)"', frame)
        cls = cls.group(1) if cls else ''
        # Only the first of each kind is typed into; the template's own
        # sample text stays in the rest, as it does in many real decks.
        if cls in seen:
            return frame
        seen.add(cls)
        if cls == 'title':
            if k == 0:
                return fill(frame, cls, [f'<text:p>Project Heron: status {seed + 1}</text:p>'])
            if kind == 4:
                return frame  # a photo slide whose title was never typed
            return fill(frame, cls, [f'<text:p>{html.escape(topic)}</text:p>'])
        if cls == 'subtitle':
            if k == 0 and seed % 2 == 0:
                return fill(frame, cls, ['<text:p>Steering group, spring</text:p>'])
            return frame  # left empty, as it came
        if cls == 'outline':
            if kind in (1, 4) or k == 0:
                return frame
            return fill(frame, cls, [bullets(items, small=kind == 3)])
        return frame

    slide = re.sub(r'<draw:frame [^>]*presentation:class="[^"]*"[^>]*?(?:/>|>.*?</draw:frame>)', one, slide, flags=re.S)
    extra = ''
    if kind == 1:
        extra += table(1.5, H * 0.3, [['Site', 'Planned', 'Done', 'Left'], ['North', '120', '96', '24'],
                                      ['Harbour', '80', '31', '49'], ['Airport', '45', '45', '0'], ['Total', '245', '172', '73']])
        extra += free_text(1.5, H * 0.3 + 4.3, W - 3, 1.2, 'CorpusSmall', SMALL)
    elif kind == 2:
        extra += free_text(W * 0.55, H * 0.35, W * 0.4, 3.5, 'CorpusBig', f'{70 + seed}%')
    elif kind == 3:
        extra += free_text(1.5, H - 3.2, W - 3, 1.2, 'CorpusSmall', SMALL)
    elif kind == 4:
        n = 1 + (k + seed) % len(photos)
        extra += picture(n, 0, 0, W, H)
    elif k == 0 and seed % 3 == 1:
        extra += picture(1 + seed % len(photos), W * 0.6, H * 0.55, W * 0.35, W * 0.35 * 9 / 16)
    made.append(slide + extra + notes)

footer = '<presentation:footer-decl presentation:name="corpusfooter">Project Heron · internal</presentation:footer-decl>'
body = before + footer + ''.join(made) + after
files['content.xml'] = (head + '<office:presentation>' + body + '</office:presentation>' + tail).encode('utf-8')

manifest = files['META-INF/manifest.xml'].decode('utf-8')
entries = ''.join(f'<manifest:file-entry manifest:full-path="Pictures/corpus-photo{n}.jpg" manifest:media-type="image/jpeg"/>'
                  for n in range(1, len(photos) + 1))
files['META-INF/manifest.xml'] = manifest.replace('</manifest:manifest>', entries + '</manifest:manifest>').encode('utf-8')
for n, p in enumerate(photos, 1):
    files[f'Pictures/corpus-photo{n}.jpg'] = open(p, 'rb').read()

with zipfile.ZipFile(out, 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), files.pop('mimetype'), compress_type=zipfile.ZIP_STORED)
    for name, data in files.items():
        z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
