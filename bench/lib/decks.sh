# Shared by the benchmarks: decks made here from flat OpenDocument text.
# Sourced, not run.

# A deck of COUNT 13.33 x 7.5 inch slides: title, three bullet lines, a
# coloured band and two shapes each, like an ordinary talk.
make_flat_deck() {  # make_flat_deck COUNT FILE
  local count=$1 file=$2 colours=(c62828 e65100 2e7d32 00838f 1565c0 4527a0 ad1457 37474f)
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
