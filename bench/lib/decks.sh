# Shared by the benchmarks: decks made here from flat OpenDocument text.
# Sourced, not run.

# settle_profile PROFILE_URL: makes the LibreOffice profile if it is not
# there yet and marks this LibreOffice version as seen in it. A profile only
# ever used by "soffice --convert-to" never records the version, and every
# later start then redoes a new version's start-up work, about 4 s here; a
# user's own profile, opened once in the ordinary way, has it.
settle_profile() {
  local url=$1 dir xcu version item
  dir=${url#file://}
  xcu=$dir/user/registrymodifications.xcu
  [ -f "$xcu" ] || soffice --headless --norestore --terminate_after_init \
    -env:UserInstallation="$url" >/dev/null 2>&1 || true
  [ -f "$xcu" ] || { echo "could not make the profile $dir" >&2; return 1; }
  grep -q 'ooSetupLastVersion' "$xcu" && return 0
  version=$(soffice --version | awk 'NR == 1 {split($2, v, "."); print v[1] "." v[2]}')
  item="<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>$version</value></prop></item>"
  sed -i "s#</oor:items>#$item</oor:items>#" "$xcu"
}

# A deck of COUNT 13.33 x 7.5 inch slides: title, three bullet lines, a
# coloured band and two shapes each, like an ordinary talk. With PHOTO (a
# JPEG), the first slide and every fourth after it carry that photo over the
# whole slide, under the text, as title and section slides often do; the
# photo goes into the file itself, so every format made from it has it.
make_flat_deck() {  # make_flat_deck COUNT FILE [PHOTO]
  local count=$1 file=$2 photo=${3:-} colours=(c62828 e65100 2e7d32 00838f 1565c0 4527a0 ad1457 37474f)
  local photo_data=
  [ -n "$photo" ] && photo_data=$(base64 -w 0 "$photo")
  {
    cat <<'HEAD'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles/>
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="13.333in" fo:page-height="7.5in" style:print-orientation="landscape"/></style:page-layout>
  <style:style style:name="PTitle" style:family="paragraph"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="40pt" fo:font-weight="bold" fo:color="#202020"/></style:style>
  <style:style style:name="PBody" style:family="paragraph"><style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="24pt" fo:color="#303030"/></style:style>
HEAD
    for c in "${colours[@]}"; do
      echo "  <style:style style:name=\"g$c\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#$c\" draw:stroke=\"none\"/></style:style>"
    done
    cat <<'MID'
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
MID
    for i in $(seq 1 "$count"); do
      local c=${colours[$(( (i - 1) % ${#colours[@]} ))]}
      cat <<PAGE
  <draw:page draw:name="Slide $i" draw:master-page-name="Default">
PAGE
      if [ -n "$photo_data" ] && [ $(( (i - 1) % 4 )) -eq 0 ]; then
        printf '   <draw:frame svg:x="0in" svg:y="0in" svg:width="13.333in" svg:height="7.5in"><draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>\n' "$photo_data"
      fi
      cat <<PAGE
   <draw:rect draw:style-name="g$c" svg:x="0in" svg:y="0in" svg:width="13.333in" svg:height="0.6in"/>
   <draw:frame svg:x="0.8in" svg:y="0.9in" svg:width="11.7in" svg:height="1in"><draw:text-box><text:p text:style-name="PTitle">Quarterly review, part $i</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="0.8in" svg:y="2.2in" svg:width="7.5in" svg:height="4in"><draw:text-box>
    <text:p text:style-name="PBody">• Revenue grew in $i of twelve regions</text:p>
    <text:p text:style-name="PBody">• Costs held flat against the plan</text:p>
    <text:p text:style-name="PBody">• Next steps agreed with every team</text:p>
   </draw:text-box></draw:frame>
   <draw:ellipse draw:style-name="g$c" svg:x="9in" svg:y="2.4in" svg:width="3in" svg:height="3in"/>
   <draw:rect draw:style-name="g${colours[$(( i % ${#colours[@]} ))]}" svg:x="9.5in" svg:y="5.8in" svg:width="2in" svg:height="0.8in"/>
  </draw:page>
PAGE
    done
    echo ' </office:presentation></office:body>'
    echo '</office:document>'
  } > "$file"
}

# make_pptx_deck COUNT OUT_FOLDER NAME PROFILE_URL: a COUNT-slide NAME.pptx in OUT_FOLDER.
make_pptx_deck() {
  local count=$1 out=$2 name=$3 profile=$4 src
  src=$(mktemp -d "${TMPDIR:-/tmp}/deck-src.XXXXXX")
  make_flat_deck "$count" "$src/$name.fodp"
  soffice --headless --norestore -env:UserInstallation="$profile" \
    --convert-to pptx --outdir "$out" "$src/$name.fodp" >/dev/null 2>&1
  rm -rf "$src"
  [ -f "$out/$name.pptx" ] || { echo "could not make $name.pptx" >&2; return 1; }
}

# make_photo FILE SEED: a 1920 x 1080 JPEG that compresses like a photograph
# (soft colour gradients under fine grain), different for each SEED.
make_photo() {
  local file=$1 seed=$2 palettes=("#1f4e79:#f4b183:#70ad47" "#7b2d26:#f2d492:#2a6f97" "#264653:#e9c46a:#e76f51")
  local p=${palettes[$(( seed % ${#palettes[@]} ))]}
  ffmpeg -loglevel error -y -f lavfi \
    -i "gradients=s=1920x1080:c0=${p%%:*}:c1=$(echo "$p" | cut -d: -f2):c2=${p##*:}:n=3:seed=$seed,format=yuv420p,noise=alls=14:allf=t" \
    -frames:v 1 -q:v 4 "$file"
}

# The twenty decks of bench/convert, deck01 ... deck20: 2 to 40 slides, as
# .pptx, .ppt, .ppsx and .odp in turn, every third one with a full-slide
# photo. One soffice call per format, so making them takes seconds.
MIXED_DECK_SLIDES=(2 5 8 12 15 20 25 30 40 3 6 10 14 18 22 28 35 4 9 16)
MIXED_DECK_FORMATS=(pptx ppt ppsx odp)
make_mixed_decks() {  # make_mixed_decks OUT_FOLDER PROFILE_URL
  local out=$1 profile=$2 src i n format name fmt
  src=$(mktemp -d "${TMPDIR:-/tmp}/deck-src.XXXXXX")
  for fmt in "${MIXED_DECK_FORMATS[@]}"; do mkdir -p "$src/$fmt"; done
  for i in $(seq 1 20); do
    n=${MIXED_DECK_SLIDES[$((i - 1))]}
    format=${MIXED_DECK_FORMATS[$(( (i - 1) % 4 ))]}
    name=$(printf 'deck%02d' "$i")
    if [ $(( i % 3 )) -eq 0 ]; then
      make_photo "$src/$name.jpg" "$i"
      make_flat_deck "$n" "$src/$format/$name.fodp" "$src/$name.jpg"
    else
      make_flat_deck "$n" "$src/$format/$name.fodp"
    fi
  done
  for fmt in "${MIXED_DECK_FORMATS[@]}"; do
    # ppt needs the filter named; the others follow from the extension.
    local target=$fmt
    [ "$fmt" = ppt ] && target='ppt:MS PowerPoint 97'
    soffice --headless --norestore -env:UserInstallation="$profile" \
      --convert-to "$target" --outdir "$out" "$src/$fmt"/*.fodp >/dev/null 2>&1
  done
  rm -rf "$src"
  for i in $(seq 1 20); do
    name=$(printf 'deck%02d.%s' "$i" "${MIXED_DECK_FORMATS[$(( (i - 1) % 4 ))]}")
    [ -f "$out/$name" ] || { echo "could not make $name" >&2; return 1; }
  done
}

# make_pptx_decks COUNT OUT_FOLDER PROFILE_URL NAME...: a COUNT-slide
# NAME.pptx in OUT_FOLDER for each NAME, made by one soffice call.
make_pptx_decks() {
  local count=$1 out=$2 profile=$3 src name
  shift 3
  src=$(mktemp -d "${TMPDIR:-/tmp}/deck-src.XXXXXX")
  for name in "$@"; do make_flat_deck "$count" "$src/$name.fodp"; done
  soffice --headless --norestore -env:UserInstallation="$profile" \
    --convert-to pptx --outdir "$out" "$src"/*.fodp >/dev/null 2>&1
  rm -rf "$src"
  for name in "$@"; do
    [ -f "$out/$name.pptx" ] || { echo "could not make $name.pptx" >&2; return 1; }
  done
}
