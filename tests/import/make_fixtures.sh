#!/usr/bin/env bash
# make_fixtures.sh DIR
# The import tests' inputs, made once in DIR (a stamp, this script's checksum,
# marks a finished set; a changed script makes the set again):
# the real DEMs that Debian's R packages ship (downloaded with apt-get, not
# installed), and fixtures made from them with GDAL's command-line tools:
#   elev.tif           r-cran-terra: Int16 95 x 90, WGS 84, nodata around the country
#   olinda.tif         r-cran-stars: Float32 111 x 111, UTM 25 S
#   olinda.asc/.dem    ESRI ASCII grid, USGS DEM
#   olinda16.png, olinda.pgm, olinda_rgb.png   16-bit PNG, 8-bit PGM, 3-band PNG
#   S08W035.hgt, S08W035.hgt.zip, tile.hgt      SRTM tile (1201 x 1201), zipped, misnamed
#   N36W085.hgt        synthetic 3601 x 3601 SRTM tile, for speed
#   olinda1025.raw     little-endian 16-bit raw, 1025 x 1025; olinda_be.bin big-endian
#   holes.tif          olinda with two square voids; empty.tif all nodata
#   south_up.vrt       olinda's rows stored south first, under a positive row step
#                      (a VRT raw band); south_up_even.tif the same, 111 x 110, a GeoTIFF,
#                      of olinda110.tif
#   olinda_envi.raw    ENVI Int16 with its .hdr beside it (GDAL's, not headerless)
#   olinda16.pgm       16-bit PGM (big-endian by the format)
#   olinda_alpha.png   grey + alpha PNG, alpha 0 on holes.tif's voids
#   flt_max.tif        olinda with holes.tif's voids at -FLT_MAX, nodata tag -3.40282e+38
#   olinda_ft.vrt      olinda with its band's unit ft; olinda_ftgrid.tif on a grid in feet, no unit
#   rotated.vrt        olinda under a rotated geotransform; truncated.tif cut short
#   flat.tif, one.tif, column.tif, row.tif, zero.tif   constant, 1 x 1, 1 x 50, 50 x 1, all 0
#   fill_truth.f32, fill_voids.f32, fill_gdal.f32   1024 x 1024 floats: olinda (cubic
#                      spline), the same with voids (NaN), and gdal_fillnodata.py's fill
#   ref_olinda.f32     olinda resampled to 1024 x 1024 by gdalwarp (bilinear), float
#   ref_elev.f32       elev.tif reprojected to a local azimuthal equidistant
#                      square (the ground-true square), 1024 x 1024 float, NaN voids
set -euo pipefail
dir=${1:?usage: make_fixtures.sh DIR}
mkdir -p "$dir"
dir=$(realpath "$dir")
version=$(sha256sum <"${BASH_SOURCE[0]}")
[ "$(cat "$dir/.complete" 2>/dev/null)" = "$version" ] && exit 0
work=$dir/work
rm -rf "$work"
mkdir -p "$work"
cd "$work"

apt-get download r-cran-terra r-cran-stars >/dev/null 2>&1 ||
  { echo "make_fixtures.sh: apt-get download r-cran-terra r-cran-stars failed" >&2; exit 1; }
for package in r-cran-terra_*.deb r-cran-stars_*.deb; do dpkg -x "$package" unpacked; done
library=unpacked/usr/lib/R/site-library
cp "$library/terra/ex/elev.tif" elev.tif
cp "$library/stars/tif/olinda_dem_utm25s.tif" olinda.tif

t() { gdal_translate -q "$@"; }
t -of AAIGrid olinda.tif olinda.asc
t -of USGSDEM olinda.tif olinda.dem
t -of PNG -ot UInt16 -scale -1 88 0 65535 olinda.tif olinda16.png
t -of PNM -ot Byte -scale -1 88 0 255 olinda.tif olinda.pgm
t -of PNG -b 1 -b 2 -b 3 "$library/stars/tif/L7_ETMs.tif" olinda_rgb.png
# SRTM tiles: the driver takes 1201 or 3601 samples a side on a whole degree.
t -of SRTMHGT -ot Int16 -r bilinear -outsize 1201 1201 -a_srs EPSG:4326 \
  -a_ullr -35.000416666667 -6.999583333333 -33.999583333333 -8.000416666667 olinda.tif S08W035.hgt
cmake -E tar cf S08W035.hgt.zip --format=zip S08W035.hgt
cp S08W035.hgt tile.hgt
t -of SRTMHGT -ot Int16 -r bilinear -outsize 3601 3601 -a_srs EPSG:4326 \
  -a_ullr -85.000138888889 37.000138888889 -83.999861111111 35.999861111111 olinda.tif N36W085.hgt
# Headerless 16-bit raw (ENVI writes the samples raw, little-endian, beside a header).
t -of ENVI -ot UInt16 -scale -1 88 0 65535 -r bilinear -outsize 1025 1025 olinda.tif raw1025.envi
mv raw1025.envi olinda1025.raw
t -of ENVI -ot UInt16 -scale -1 88 0 65535 olinda.tif raw111.envi
dd if=raw111.envi of=olinda_be.bin conv=swab status=none
# Voids: two squares of about 6 and 11 samples in olinda; a raster all nodata.
printf '%s\n' 'id,WKT' \
  '1,"POLYGON((290000 9118000,290500 9118000,290500 9118500,290000 9118500,290000 9118000))"' \
  '2,"POLYGON((293000 9115000,294000 9115000,294000 9116000,293000 9116000,293000 9115000))"' \
  >holes.csv
t -a_nodata -9999 olinda.tif holes.tif
gdal_rasterize -q -burn -9999 -l holes holes.csv holes.tif 2>/dev/null
t -ot Int16 -scale -1 88 0 0 -a_nodata 0 olinda.tif empty.tif
# olinda stored south-up: its rows reversed, under a positive row step.
t -of ENVI olinda.tif olinda.envi
perl -e 'local $/; my $d = <STDIN>; print reverse unpack("(a444)*", $d)' <olinda.envi >south_up.f32
cat >south_up.vrt <<'VRT'
<VRTDataset rasterXSize="111" rasterYSize="111">
  <SRS>+proj=utm +zone=25 +south +ellps=GRS80 +units=m</SRS>
  <GeoTransform>288776.250000803, 89.994067349451157, 0, 9110771.4088, 0, 89.994067349451157</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativeToVRT="1">south_up.f32</SourceFilename>
    <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset><LineOffset>444</LineOffset>
    <ByteOrder>LSB</ByteOrder>
  </VRTRasterBand>
</VRTDataset>
VRT
perl -e 'local $/; my $d = <STDIN>; print reverse unpack("(a444)*", substr($d, 0, 444 * 110))' \
  <olinda.envi >south_up_even.envi
cat >south_up_even.hdr <<'HDR'
ENVI
samples = 111
lines = 110
bands = 1
header offset = 0
file type = ENVI Standard
data type = 4
interleave = bsq
byte order = 0
HDR
t -a_srs "+proj=utm +zone=25 +south +ellps=GRS80 +units=m" \
  -a_ullr 288776.250000803 9110771.4088 298765.591476592 9120670.75620844 \
  south_up_even.envi south_up_even.tif
head -c $((444 * 110)) olinda.envi >olinda110.envi
cp south_up_even.hdr olinda110.hdr
t -a_srs "+proj=utm +zone=25 +south +ellps=GRS80 +units=m" \
  -a_ullr 288776.250000803 9120670.75620844 298765.591476592 9110771.4088 \
  olinda110.envi olinda110.tif
# Readers that went wrong once.
t -of ENVI -ot Int16 olinda.tif olinda_envi.raw
t -of PNM -ot UInt16 -scale -1 88 0 65535 olinda.tif olinda16.pgm
t -of PNG -ot Byte -scale -1 88 0 255 -b 1 -b mask -colorinterp_2 alpha holes.tif olinda_alpha.png
t -a_nodata -3.40282e+38 olinda.tif flt_max.tif
gdal_rasterize -q -burn -3.4028234663852886e+38 -l holes holes.csv flt_max.tif 2>/dev/null
t -of VRT olinda.tif olinda_ft.vrt
perl -0pi -e 's{(<VRTRasterBand[^>]*>)}{$1<UnitType>ft</UnitType>}' olinda_ft.vrt
perl -0pi -e 's{relativeToVRT="0">[^<]*olinda.tif}{relativeToVRT="1">olinda.tif}' olinda_ft.vrt
t -a_srs "+proj=utm +zone=25 +south +datum=WGS84 +units=ft +no_defs" olinda.tif olinda_ftgrid.tif
t -of VRT olinda.tif rotated.vrt
perl -0pi -e 's{<GeoTransform>[^<]*</GeoTransform>}{<GeoTransform>288776.25, 77.94, 45, 9120761.4, 45, -77.94</GeoTransform>}; s{relativeToVRT="0">[^<]*olinda.tif}{relativeToVRT="1">olinda.tif}' rotated.vrt
head -c 20000 olinda.tif >truncated.tif
t -ot Int16 -a_nodata none -scale -1 88 5 5 olinda.tif flat.tif
t -outsize 1 1 olinda.tif one.tif
t -outsize 1 50 olinda.tif column.tif
t -outsize 50 1 olinda.tif row.tif
t -ot Int16 -a_nodata none -scale -1 88 0 0 olinda.tif zero.tif
# A fill to measure against GDAL's: smooth land with voids of 85 x 57 (a
# 300 x 200 void of a 3601 tile), 120 x 30, 40 x 40 and 9 x 9 samples.
gdalwarp -q -r cubicspline -ts 1024 1024 -ot Float32 olinda.tif fill_truth.tif
printf '%s\n' 'id,WKT' \
  '1,"POLYGON((100 100,185 100,185 157,100 157,100 100))"' \
  '2,"POLYGON((500 300,620 300,620 330,500 330,500 300))"' \
  '3,"POLYGON((700 700,740 700,740 740,700 740,700 700))"' \
  '4,"POLYGON((300 800,309 800,309 809,300 809,300 800))"' \
  '5,"POLYGON((820 120,900 120,900 200,820 200,820 120))"' >fill.csv
t -a_srs "+proj=utm +zone=25 +south +ellps=GRS80 +units=m" -a_ullr 0 1024 1024 0 -a_nodata -9999 \
  fill_truth.tif fill_voids.tif
gdal_rasterize -q -burn -9999 -l fill fill.csv fill_voids.tif 2>/dev/null
gdal_fillnodata.py -q -md 100 fill_voids.tif fill_gdal.tif
t -of ENVI fill_truth.tif fill_truth.envi
t -of ENVI -a_nodata none fill_voids.tif fill_voids.envi
perl -e 'local $/; my $d = <STDIN>; my @v = unpack("f*", $d);
  print pack("f*", map { $_ == -9999 ? unpack("f", pack("L", 0x7fc00000)) : $_ } @v)' \
  <fill_voids.envi >fill_voids.f32
t -of ENVI fill_gdal.tif fill_gdal.envi
mv fill_truth.envi fill_truth.f32
mv fill_gdal.envi fill_gdal.f32
# References, as floats.
gdalwarp -q -r bilinear -ts 1024 1024 -ot Float32 -of ENVI olinda.tif ref_olinda.envi
mv ref_olinda.envi ref_olinda.f32
# elev.tif is 95 x 90 samples of 1/120 degree around 49.8167 N, 6.1375 E: on
# the ground 95 cos(lat) / 120 degrees wide, narrower than high; the square
# is that wide, centred.
half=$(awk 'BEGIN { pi = atan2(0, -1); print 95 / 120 / 2 * cos(49.816667 * pi / 180) * 6371008.8 * pi / 180 }')
gdalwarp -q -r bilinear -ts 1024 1024 -ot Float32 -of ENVI -dstnodata nan \
  -t_srs "+proj=aeqd +lat_0=49.816667 +lon_0=6.1375 +R=6371008.8 +units=m" \
  -te "-$half" "-$half" "$half" "$half" elev.tif ref_elev.envi
mv ref_elev.envi ref_elev.f32

mv elev.tif olinda.tif olinda.asc olinda.prj olinda.dem olinda16.png olinda.pgm olinda_rgb.png \
  S08W035.hgt S08W035.hgt.zip tile.hgt N36W085.hgt olinda1025.raw olinda_be.bin holes.tif \
  empty.tif south_up.vrt south_up.f32 ref_olinda.f32 ref_elev.f32 south_up_even.tif \
  olinda110.tif olinda_envi.raw olinda_envi.hdr olinda16.pgm olinda_alpha.png flt_max.tif olinda_ft.vrt \
  olinda_ftgrid.tif rotated.vrt truncated.tif flat.tif one.tif column.tif row.tif zero.tif \
  fill_truth.f32 fill_voids.f32 fill_gdal.f32 "$dir/"
cd "$dir"
rm -rf "$work"
echo "$version" >.complete
