// vexo-demo-seed: writes the rows of the demo well database as SQL.
//
//   vexo-demo-seed sqlite|postgresql > rows.sql
//
// The statements fill an empty database made from db/schema/<engine>.sql:
// three wells (two in Canada, one in the United States) with their logs,
// tracks and curve layers, digital curves of thousands of samples each,
// curve scales, directional surveys (one well has two, one of them the
// "SYSTEM" survey; one well has none), work schedules and the set-up row.
// The data is synthetic but shaped like real logs: a layered earth model
// (shale, sandstone, limestone, dolomite, coal, anhydrite) is sampled with
// smooth noise, and the same seed always gives the same bytes.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The dialect changes only how Literal spells a blob; every other value is written the same way
// for both engines.
enum class Dialect { Sqlite, Postgresql };

struct Null {};
// Hours, minutes and seconds default to 0, so a Date given as year, month and day is written with
// 00:00:00.
struct Date {
  int y, m, d, hh = 0, mm = 0, ss = 0;
};
using Blob = std::vector<unsigned char>;
using Value = std::variant<Null, std::string, double, Date, Blob>;
using Row = std::vector<std::pair<const char*, Value>>;

// Each call writes one INSERT statement to standard output, with its columns in the Row's order.
// Column names go out unquoted, exactly as given.
class SqlWriter {
 public:
  explicit SqlWriter(Dialect d) : dialect_(d) {}

  void Insert(const char* table, const Row& row) {
    // The name list and the value list are built side by side, so the nth name always lines up
    // with the nth literal. A separator comes before every pair but the first.
    std::string cols, vals;
    for (const auto& [name, value] : row) {
      if (!cols.empty()) {
        cols += ", ";
        vals += ", ";
      }
      cols += name;
      vals += Literal(value);
    }
    std::cout << "INSERT INTO " << table << " (" << cols << ") VALUES (" << vals << ");\n";
  }

 private:
  std::string Literal(const Value& v) const {
    if (std::holds_alternative<Null>(v)) return "NULL";
    if (const auto* s = std::get_if<std::string>(&v)) {
      // Every single quote in a text is doubled, so O'Neil is written 'O''Neil'.
      std::string out = "'";
      for (char c : *s) {
        if (c == '\'') out += '\'';
        out += c;
      }
      return out + "'";
    }
    if (const auto* x = std::get_if<double>(&v)) {
      char buf[32];
      // to_chars with no format gives the shortest text that reads back as the same double:
      // -999.25 stays -999.25, and 16777215.0 is written 16777215.
      auto res = std::to_chars(buf, buf + sizeof buf, *x);
      return std::string(buf, res.ptr);
    }
    if (const auto* d = std::get_if<Date>(&v)) {
      char buf[40];
      // Dates go out as quoted text in the zero-padded form YYYY-MM-DD HH:MM:SS.
      std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d'", d->y, d->m, d->d, d->hh, d->mm, d->ss);
      return buf;
    }
    const Blob& b = std::get<Blob>(v);
    static const char* hex = "0123456789ABCDEF";
    std::string h;
    h.reserve(b.size() * 2);
    for (unsigned char c : b) {
      // Each byte becomes two upper-case hex digits, high nibble first: the bytes 0x0A 0xFF give
      // 0AFF.
      h += hex[c >> 4];
      h += hex[c & 15];
    }
    // SQLite takes the X'...' blob literal; for PostgreSQL the hex text is turned into bytes by
    // decode(..., 'hex').
    if (dialect_ == Dialect::Sqlite) return "X'" + h + "'";
    return "decode('" + h + "', 'hex')";
  }

  Dialect dialect_;
};

// One curve point as stored in DIGITS: depth then value, each an IEEE 754
// double, little-endian, 16 bytes per point, ascending depth.
void AppendPoint(Blob& b, double depth, double value) {
  for (double x : {depth, value}) {
    unsigned char bytes[8];
    // The double is copied byte for byte, so the stored point is exact. On a big-endian host the
    // eight bytes are reversed to keep the stored order little-endian.
    std::memcpy(bytes, &x, 8);
    if constexpr (std::endian::native == std::endian::big) {
      for (int i = 0; i < 4; ++i) std::swap(bytes[i], bytes[7 - i]);
    }
    b.insert(b.end(), bytes, bytes + 8);
  }
}

// ---------------------------------------------------------------------------
// Earth model.

enum class Lith { Shale, Sand, Lime, Dolo, Coal, Anhydrite };

// A bed reaches from its top down to the next bed's top, and ModelValue scans the beds in list
// order, so tops must ascend. Porosity is a fraction; shale, coal and anhydrite ignore it.
struct Bed {
  double top;  // measured depth of the bed's top, in the well's depth unit
  Lith lith;
  double porosity;
};

// The readings of one bed before blending and noise, one per mnemonic that ModelValue picks.
// dt_usft and cali_in are converted there for metric wells.
struct Response {
  double gr, rhob, nphi, dt_usft, ild, sp, cali_in;
};

// Log responses of a bed (DT in microseconds per foot, calliper in inches).
Response Respond(const Bed& bed) {
  const double phi = bed.porosity;
  const double rw = 0.06;
  // Archie's relation with both exponents 2: rw / (phi² · sw²), with porosity floored at 0.02.
  // Sand with phi 0.22 and sw 0.3 gives 0.06 / (0.0484 · 0.09) ≈ 13.8.
  auto archie = [&](double sw) { return rw / (std::max(phi, 0.02) * std::max(phi, 0.02) * sw * sw); };
  switch (bed.lith) {
    case Lith::Shale: return {112, 2.47, 0.34, 105, 3.5, 0, 9.6};
    // Porosity pulls each reading away from the matrix value. For that sand the density is 2.65 −
    // 0.22 · 1.65 = 2.287, the neutron reading 0.20 and the sonic 55.5 + 0.22 · 133.5 ≈ 84.9. The
    // porosity threshold picks the lower water saturation, and so the higher resistivity.
    case Lith::Sand: return {38, 2.65 - phi * 1.65, phi - 0.02, 55.5 + phi * 133.5, archie(phi > 0.15 ? 0.3 : 0.8), -45, 8.6};
    case Lith::Lime: return {18, 2.71 - phi * 1.71, phi, 47.5 + phi * 141.5, archie(0.9) * 3, -15, 8.5};
    case Lith::Dolo: return {24, 2.87 - phi * 1.87, phi + 0.02, 43.5 + phi * 145.5, archie(phi > 0.08 ? 0.35 : 0.9), -20, 8.5};
    case Lith::Coal: return {32, 1.38, 0.55, 125, 900, -5, 9.2};
    case Lith::Anhydrite: return {9, 2.97, -0.01, 50, 6000, -10, 8.5};
  }
  // Reached only by a Lith value outside its enumerators.
  return {};
}

// Smooth noise: white noise from a fixed-seed engine through a first-order
// low-pass filter. Only the engine's raw output is used, so the numbers are
// the same with every standard library.
class Noise {
 public:
  Noise(uint32_t seed, double smooth) : rng_(seed), smooth_(smooth) {}
  double Next() {
    // rng_() yields 0 to 4294967295, so white lies in [-1, 1].
    double white = static_cast<double>(rng_()) / 4294967295.0 * 2.0 - 1.0;
    // Each value keeps smooth of the last and adds (1 − smooth) of three times the white noise.
    // The state therefore never leaves ±3 and drifts from sample to sample instead of jumping;
    // with 0.85 the new sample's share is 0.45 · white.
    state_ = smooth_ * state_ + (1.0 - smooth_) * white * 3.0;
    return state_;
  }

 private:
  std::mt19937 rng_;
  double smooth_;
  // The state starts at 0, so the first samples of every curve carry noise of at most ±0.45.
  double state_ = 0;
};

// One curve to sample: its ID and units as stored, the depth interval, the display scale written
// to its scale row, and its transform type.
struct CurveSpec {
  const char* id;
  const char* units;
  double top, base;  // depth range sampled
  double left, right;  // display scale
  const char* transform;
};

// The value of one mnemonic at a depth, blended over half a metre (or 1.5
// feet) at bed boundaries so that boundaries look logged, not drawn.
double ModelValue(const std::vector<Bed>& beds, const std::string& id, double md, bool feet, double noise) {
  size_t i = 0;
  while (i + 1 < beds.size() && beds[i + 1].top <= md) ++i;
  // For wells not in feet, slowness per foot × 3.2808 gives per metre and inches × 25.4 gives
  // millimetres. ILD is taken as its log10, so blending and noise act on the logarithm.
  auto pick = [&](const Response& r) -> double {
    if (id == "GR") return r.gr;
    if (id == "RHOB") return r.rhob;
    if (id == "NPHI") return r.nphi;
    if (id == "DT") return feet ? r.dt_usft : r.dt_usft * 3.2808;
    if (id == "ILD") return std::log10(r.ild);
    if (id == "SP") return r.sp;
    if (id == "CALI") return feet ? r.cali_in : r.cali_in * 25.4;
    return 0;
  };
  double v = pick(Respond(beds[i]));
  const double blend = feet ? 1.5 : 0.5;
  // Within blend of the next bed's top the reading leans toward that bed, the weight rising to 0.5
  // at the boundary. For a metric well, next top 640 and md 639.8: w = 0.5 · (1 − 0.2 / 0.5) =
  // 0.3.
  if (i + 1 < beds.size() && beds[i + 1].top - md < blend) {
    double w = 0.5 * (1.0 - (beds[i + 1].top - md) / blend);
    v = (1 - w) * v + w * pick(Respond(beds[i + 1]));
  }
  // This is the mirror case just below a top, also at weight 0.5 on the boundary, so both sides
  // meet at the average of the two beds.
  if (i > 0 && md - beds[i].top < blend) {
    double w = 0.5 * (1.0 - (md - beds[i].top) / blend);
    v = (1 - w) * v + w * pick(Respond(beds[i - 1]));
  }
  // Noise in proportion to each tool's precision.
  if (id == "GR") v += noise * 6;
  else if (id == "RHOB") v += noise * 0.02;
  else if (id == "NPHI") v += noise * 0.012;
  else if (id == "DT") v += noise * (feet ? 2.0 : 6.5);
  else if (id == "ILD") v += noise * 0.04;
  else if (id == "SP") v += noise * 2.0;
  else if (id == "CALI") v += std::abs(noise) * (feet ? 0.4 : 10.0);
  // Taking the power after the noise makes that noise proportional: ±0.04 in log10 is about ±10 %
  // in resistivity.
  if (id == "ILD") v = std::pow(10.0, v);
  // Noise of up to ±18 can push a low gamma-ray reading below zero, so it is clipped at 0.
  if (id == "GR") v = std::max(v, 0.0);
  return v;
}

Blob SampleCurve(const std::vector<Bed>& beds, const CurveSpec& c, double step, bool feet, uint32_t seed) {
  Blob b;
  Noise noise(seed, 0.85);
  // The n + 1 samples cover top and base inclusive: LeducWell's GR, 600 to 1880 at 0.1, gives n =
  // 12800, so 12801 points and 204816 bytes. lround absorbs a quotient that lands a hair off a
  // whole number.
  const long n = std::lround((c.base - c.top) / step);
  b.reserve(static_cast<size_t>(n + 1) * 16);
  for (long i = 0; i <= n; ++i) {
    double md = c.top + static_cast<double>(i) * step;
    // The depth is computed from i rather than accumulated, then rounded to 4 decimals, so no
    // residue of binary arithmetic reaches the stored depth.
    md = std::round(md * 10000.0) / 10000.0;  // depths as a logger writes them
    double v = ModelValue(beds, c.id, md, feet, noise.Next());
    // Values are rounded to 4 decimals as well.
    v = std::round(v * 10000.0) / 10000.0;
    AppendPoint(b, md, v);
  }
  return b;
}

// ---------------------------------------------------------------------------
// Directional survey by the minimum curvature method.

struct Station {
  double md, inc, azi;  // degrees
};
struct SurveyPoint {
  // Position at a station: TVD, and north and east offsets that are negative toward south and
  // west. dls is degrees per dlsPer of measured depth.
  double md, tvd, north, east, inc, azi, dls;
};

// Treats each interval between two stations as a circular arc. dl is the angle between the two
// hole directions, and rf = (2 / dl) · tan(dl / 2) stretches the average of the two direction
// vectors to the arc's length. A straight interval (dl under 1e-9) takes rf 1, which avoids
// dividing 0 by 0.
std::vector<SurveyPoint> MinimumCurvature(const std::vector<Station>& st, double dlsPer) {
  const double rad = M_PI / 180.0;
  std::vector<SurveyPoint> out;
  // The first station is the tie-in: its TVD equals its MD and its offsets are zero, as if the
  // hole above it were vertical.
  SurveyPoint p{st[0].md, st[0].md, 0, 0, st[0].inc, st[0].azi, 0};
  out.push_back(p);
  for (size_t i = 1; i < st.size(); ++i) {
    const Station &a = st[i - 1], &b = st[i];
    double i1 = a.inc * rad, i2 = b.inc * rad, a1 = a.azi * rad, a2 = b.azi * rad;
    double cosDl = std::cos(i2 - i1) - std::sin(i1) * std::sin(i2) * (1 - std::cos(a2 - a1));
    // Clamping keeps rounding from pushing the cosine just outside [-1, 1], where acos would give
    // NaN.
    double dl = std::acos(std::clamp(cosDl, -1.0, 1.0));
    double rf = dl > 1e-9 ? 2 / dl * std::tan(dl / 2) : 1.0;
    double dmd = b.md - a.md;
    p.md = b.md;
    p.north += dmd / 2 * (std::sin(i1) * std::cos(a1) + std::sin(i2) * std::cos(a2)) * rf;
    p.east += dmd / 2 * (std::sin(i1) * std::sin(a1) + std::sin(i2) * std::sin(a2)) * rf;
    p.tvd += dmd / 2 * (std::cos(i1) + std::cos(i2)) * rf;
    p.inc = b.inc;
    p.azi = b.azi;
    // A 2° change over a 30 m interval with dlsPer 30 gives 2; an interval of zero length gives 0.
    p.dls = dmd > 0 ? dl / rad * dlsPer / dmd : 0;
    out.push_back(p);
  }
  return out;
}

// R2 rounds stored depths and offsets to 2 decimals; R6 rounds angles to 6.
double R2(double x) { return std::round(x * 100.0) / 100.0; }
double R6(double x) { return std::round(x * 1e6) / 1e6; }

// ---------------------------------------------------------------------------

struct WellSpec {
  std::string uwi, name, shortName, country, provState, county, field, licensee, agent, location;
  std::string storageUnits, depthUnit, wellNo, lat, lon, status, direction;
  // The well methods fill WellSpec positionally, so their initialiser lists follow this field
  // order. A depthUnit of "M" makes the well metric everywhere; any other value means feet.
  double kb, ground, td;
  Date spud, rigRelease;
};

// Write is the only entry point. Each well method inserts its well row before any row that carries
// its UWI, and every row goes through the one SqlWriter.
class DemoDatabase {
 public:
  explicit DemoDatabase(Dialect d) : sql_(d) {}

  void Write() {
    // All the rows go out inside one transaction, with the set-up row first and COMMIT after the
    // last well.
    std::cout << "BEGIN;\n";
    sql_.Insert("HV_SYSTEM_SETUP", {{"HVDM_VERSION_NO", s("12.0.0.0")},
                                   {"INSTALL_DATE", Date{2024, 1, 15, 9, 30, 0}},
                                   {"INSTALL_SITE", s("Calgary")},
                                   {"INSTALL_STATUS", s("Demo")},
                                   {"MEASURE_UNITS", s("Metric")},
                                   {"STATION_ID", s("DEMO-01")}});
    LeducWell();
    PermianWell();
    PrairieWell();
    std::cout << "COMMIT;\n";
  }

 private:
  static Value s(const char* text) { return std::string(text); }
  static Value s(const std::string& text) { return text; }

  void Well(const WellSpec& w) {
    // OPERATOR repeats the licensee, and the numeric columns a WellSpec has no value for are
    // written as -1. R2 keeps 745.3 − 740.1 at 5.2 rather than its binary residue. LOGGER_DEPTH is
    // 3 m or 10 ft above total depth: 1882 for LeducWell, 10940 for PermianWell.
    sql_.Insert("HV_WELL", {{"UWI", s(w.uwi)},
                            {"STORAGE_UNITS", s(w.storageUnits)},
                            {"AGENT", s(w.agent)},
                            {"LICENSEE", s(w.licensee)},
                            {"OPERATOR", s(w.licensee)},
                            {"SURFACE_LONGITUDE", s(w.lon)},
                            {"SURFACE_LATITUDE", s(w.lat)},
                            {"SURFACE_NS", s("N")},
                            {"SURFACE_EW", s("W")},
                            {"ASSIGNED_FIELD", s(w.field)},
                            {"CONF_INDEX_RATIO", -1.0},
                            {"CONF_INDEX_LEVEL", -1.0},
                            {"WHIPSTOCK_DEPTH", -1.0},
                            {"WELL_NO", s(w.wellNo)},
                            {"WELL_NAME", s(w.name)},
                            {"WATER_DEPTH", -1.0},
                            {"TVD_DEPTH", -1.0},
                            {"SPUD_DATE", w.spud},
                            {"SHORT_NAME", s(w.shortName)},
                            {"RIG_RELEASE_DATE", w.rigRelease},
                            {"REF_ELEV", w.kb},
                            {"PROVINCE_STATE", s(w.provState)},
                            {"PLUGBACK_DEPTH", -1.0},
                            {"COUNTY", s(w.county)},
                            {"COUNTRY", s(w.country)},
                            {"CONFIDLTY_IND", s("N")},
                            {"KB_ELEV", w.kb},
                            {"HOLE_DIRECTION", s(w.direction)},
                            {"GROUND_ELEV", w.ground},
                            {"ELEVATION_REF", s("KB")},
                            {"DRILL_TOTAL_DEPTH", w.td},
                            {"KB_TO_GROUND", R2(w.kb - w.ground)},
                            {"LOGGER_DEPTH", w.td - (w.depthUnit == "M" ? 3.0 : 10.0)},
                            {"REMARK", s("Demo well: synthetic logs for trying the LAS export and import.")},
                            {"WELL_STATUS", s(w.status)},
                            {"SURFACE_LOCATION", s(w.location)}});
  }

  void Curves(const WellSpec& w, const std::vector<Bed>& beds, const std::vector<CurveSpec>& curves, double step,
              uint32_t seed) {
    const bool feet = w.depthUnit != "M";
    // Each curve gets its curve row, with the samples in DIGITS, followed by its scale row. seed++
    // gives each curve of the well the next seed.
    for (const CurveSpec& c : curves) {
      sql_.Insert("HV_DIGITAL_CURVE", {{"UWI", s(w.uwi)},
                                       {"ID", s(c.id)},
                                       {"UNITS", s(c.units)},
                                       {"DEPTH_UNITS", s(w.depthUnit)},
                                       {"NULL_VALUE", -999.25},
                                       {"REMARK", s("Demo curve")},
                                       {"DIGITS", SampleCurve(beds, c, step, feet, seed++)}});
      // The scale row repeats the curve's display scale and transform, with both depths 0.
      sql_.Insert("HV_DIGITAL_CURVE_SCALE", {{"UWI", s(w.uwi)},
                                             {"CURVE_ID", s(c.id)},
                                             {"TOP_DEPTH", 0.0},
                                             {"BOTTOM_DEPTH", 0.0},
                                             {"BACKUP_SCALE_TYPE", s("straight shi")},
                                             {"TRANSFORM_TYPE", s(c.transform)},
                                             {"LEFT_SCALE", c.left},
                                             {"RIGHT_SCALE", c.right}});
    }
  }

  void Survey(const WellSpec& w, const char* id, const char* company, const char* type, Date date,
              const std::vector<SurveyPoint>& pts, double vsAzimuth) {
    sql_.Insert("HV_DIRECTIONAL_SURVEY", {{"UWI", s(w.uwi)},
                                          {"ID", s(id)},
                                          {"SURVEY_COMPANY", s(company)},
                                          {"SURVEY_TYPE", s(type)},
                                          {"SURVEY_MODE", s("Measured")},
                                          {"SURVEY_DATE", date},
                                          {"CALCULATION_METHOD", s("Minimum Curvature")},
                                          {"VERT_SECTION_PLANE", vsAzimuth},
                                          {"TIE_IN_DEPTH", 0.0},
                                          {"TIE_IN_TVD", 0.0},
                                          {"PROGNOSIS", s("N")}});
    const double rad = M_PI / 180.0;
    for (const SurveyPoint& p : pts) {
      // The vertical section projects the horizontal offset onto the plane's azimuth. For 135°, a
      // point 100 south and 100 east gives −0.7071 · −100 + 0.7071 · 100 ≈ 141.42.
      double vs = p.north * std::cos(vsAzimuth * rad) + p.east * std::sin(vsAzimuth * rad);
      // Offsets are stored as magnitudes, their signs carried by N_S_DIR and E_W_DIR, and an
      // offset of zero counts as N or E. The measured depth is also the display depth.
      sql_.Insert("HV_DIRECTIONAL_SURVEY_POINT", {{"UWI", s(w.uwi)},
                                                  {"DIR_SURVEY_ID", s(id)},
                                                  {"MEASURED_DEPTH", R2(p.md)},
                                                  {"TV_DEPTH", R2(p.tvd)},
                                                  {"DERIVED_IND", s("N")},
                                                  {"DEVIATION_N", R2(std::abs(p.north))},
                                                  {"DEVIATION_E", R2(std::abs(p.east))},
                                                  {"DEVIATION_ANGLE", R6(p.inc)},
                                                  {"DEVIATION_AZIMUTH", R6(p.azi)},
                                                  {"DOG_LEG_SERVERITY", R2(p.dls)},
                                                  {"N_S_DIR", s(p.north < 0 ? "S" : "N")},
                                                  {"VERTICAL_SECTION", R2(vs)},
                                                  {"E_W_DIR", s(p.east < 0 ? "W" : "E")},
                                                  {"DISPLAY_DEPTH", R2(p.md)},
                                                  {"MISRUN", s("N")}});
    }
  }

  void WorkSchedule(const WellSpec& w, const char* type, double top, double base, Date start, Date end,
                    const char* contractor, const char* worker, const char* remark) {
    // One row per job on the well, covering a depth interval and a time span.
    sql_.Insert("HV_WORK_SCHEDULE", {{"UWI", s(w.uwi)},
                                     {"OBJ_TYPE", s(type)},
                                     {"TOP_DEPTH", top},
                                     {"BASE_DEPTH", base},
                                     {"START_DATE", start},
                                     {"END_DATE", end},
                                     {"CONTRACTOR", s(contractor)},
                                     {"WORKER", s(worker)},
                                     {"REMARK", s(remark)}});
  }

  void Log(const WellSpec& w, const std::string& id, const char* remark, const char* creator) {
    // Tracks and layers name this HV_PROJECT row as PRJ_ID. Units follow the depth unit (Metric
    // for M), and the survey system is DLS only for a country written exactly "Canada", PLSS
    // otherwise.
    Value units = s(w.depthUnit == "M" ? "Metric" : "Imperial");
    sql_.Insert("HV_PROJECT", {{"ID", s(id)},
                               {"OBJ_TYPE", s("LOG")},
                               {"REMARK", s(remark)},
                               {"CREATOR", s(creator)},
                               {"CREATION_DATE", Date{2024, 2, 1}},
                               {"START_DATE", Date{2024, 2, 1}},
                               {"END_DATE", Date{2024, 12, 31}},
                               {"CLIENT", s(w.licensee)},
                               {"PRIMARY_UWI", s(w.uwi)},
                               {"MEASURE_UNITS", units},
                               {"SURVEY_SYS", s(w.country == "Canada" ? "DLS" : "PLSS")}});
  }

  void Track(const std::string& log, const char* id, int seq, double originX, double width, const char* header) {
    // Every track belongs to the DEFAULT configuration; SEQ_NO orders the tracks, and ORIGIN_X
    // with WIDTH places each one across the log.
    sql_.Insert("HV_LOG_TRACK", {{"PRJ_ID", s(log)},
                                 {"LOG_CONFIG_ID", s("DEFAULT")},
                                 {"ID", s(id)},
                                 {"SEQ_NO", static_cast<double>(seq)},
                                 {"ORIGIN_X", originX},
                                 {"ORIGIN_Y", 0.0},
                                 {"WIDTH", width},
                                 {"LENGTH", 0.0},
                                 {"DEPTH_OFFSET", 0.0},
                                 {"FG_COLOR", 0.0},
                                 {"BG_COLOR", 16777215.0},
                                 {"DISPLAY", s("Y")},
                                 {"HEADER_LINE_1", s(header)},
                                 {"LEFT_BORDER", s("Y")},
                                 {"RIGHT_BORDER", s("Y")},
                                 {"SHOW_HEADER_BORDER", s("Y")}});
  }

  // A layer of a track. objType 1 is a curve layer drawing curveId; other
  // layers (depth scale, tops) draw no digital curve.
  void Layer(const std::string& log, const char* track, const char* id, int objType, int seq, const char* curveId,
             const WellSpec& w, double left, double right, double color, const char* gridType) {
    // A layer names its track by TRACK_ID and shares PRJ_ID and LOG_CONFIG_ID with it; its scale
    // and grid type match the curve's scale row.
    Row row{{"PRJ_ID", s(log)},
            {"LOG_CONFIG_ID", s("DEFAULT")},
            {"TRACK_ID", s(track)},
            {"ID", s(id)},
            {"OBJ_TYPE", static_cast<double>(objType)},
            {"DATASET", s("1")},
            {"SEQ_NO", static_cast<double>(seq)},
            {"FG_COLOR", color},
            {"BG_COLOR", 16777215.0},
            {"DISPLAY", s("Y")},
            {"DEPTH_OFFSET", 0.0},
            {"MEASURE_UNITS", s(w.depthUnit)},
            {"X_GRID_TYPE", s(gridType)},
            {"X_GRID_LEFT_SCALE", left},
            {"X_GRID_RIGHT_SCALE", right},
            {"LINE_WIDTH", 1.0},
            {"LINE_STYLE", s("SOLID")},
            {"LINE_COLOR", color},
            {"UWI", s(w.uwi)},
            {"SCALE_CHANGES", s("Y")},
            {"BACKUP_SCALE", s("N")},
            {"SCALE_INTERVAL", 200.0},
            {"SCALE_START", 0.0},
            {"BITMASK", 5.0}};
    // Other layers leave HV_DIGITAL_CURVE_ID out of the INSERT altogether.
    if (curveId) row.push_back({"HV_DIGITAL_CURVE_ID", s(curveId)});
    sql_.Insert("HV_LOG_LAYER", row);
  }

  // Alberta, metric. Deviated: two surveys, "SYSTEM" and an older gyro run
  // that stops short. Two logs. A core-analysis curve that the export hides.
  void LeducWell() {
    // The county is empty and the depth unit is M, so every curve, survey and log of this well is
    // metric and blends over 0.5 m.
    WellSpec w{"100/06-12-045-23W4/00", "HALVERON LEDUC 6-12-45-23", "6-12", "Canada", "AB", "",
               "LEDUC-WOODBEND", "Halveron Resources Ltd.", "Prairie Sky Drilling", "06-12-045-23W4M",
               "Metric", "M", "0451234", "53.26712", "113.29475", "Oil", "Deviated",
               745.3, 740.1, 1885.0, Date{2019, 6, 3}, Date{2019, 6, 21}};
    Well(w);
    // Tops ascend as ModelValue needs. The 3 m coals at 790 and 1196 are blended with their
    // neighbours over their first and last half metre.
    std::vector<Bed> beds = {
        {0, Lith::Shale, 0},       {640, Lith::Sand, 0.22},   {652, Lith::Shale, 0},     {700, Lith::Sand, 0.18},
        {716, Lith::Shale, 0},     {790, Lith::Coal, 0},      {793, Lith::Shale, 0},     {1060, Lith::Sand, 0.16},
        {1082, Lith::Shale, 0},    {1180, Lith::Sand, 0.24},  {1196, Lith::Coal, 0},     {1199, Lith::Shale, 0},
        {1265, Lith::Sand, 0.12},  {1290, Lith::Shale, 0},    {1405, Lith::Lime, 0.04},  {1462, Lith::Dolo, 0.09},
        {1520, Lith::Anhydrite, 0}, {1531, Lith::Dolo, 0.06}, {1600, Lith::Shale, 0},    {1652, Lith::Dolo, 0.12},
        {1700, Lith::Dolo, 0.07},  {1745, Lith::Dolo, 0.14},  {1810, Lith::Lime, 0.03}};
    // The shallow curves start at 600 m and give 12801 samples each; the porosity curves start at
    // 1000 m and give 8801. Their seeds run from 1001 to 1007.
    Curves(w, beds,
           {{"GR", "GAPI", 600, 1880, 0, 150, "LINEAR"},
            {"SP", "MV", 600, 1880, -100, 20, "LINEAR"},
            {"CALI", "MM", 600, 1880, 150, 400, "LINEAR"},
            {"ILD", "OHMM", 600, 1880, 0.2, 2000, "LOG"},
            {"RHOB", "G/C3", 1000, 1880, 1.95, 2.95, "LINEAR"},
            {"NPHI", "V/V", 1000, 1880, 0.45, -0.15, "LINEAR"},
            {"DT", "US/M", 1000, 1880, 500, 100, "LINEAR"}},
           0.1, 1001);
    // Core plugs: a curve the export does not offer.
    Blob core;
    // There are 27 plugs at 1.7 m spacing, from 1655.2 to about 1699.4 m. Because md accumulates,
    // depths are rounded to 2 decimals, and densities from the dolomite formula of Respond to 3.
    // The first plug has porosity 0.11 and density 2.664; each later one has 0.09 plus md modulo
    // 0.07.
    for (double md = 1655.2, phi = 0.11; md < 1700; md += 1.7, phi = 0.09 + std::fmod(md, 0.07))
      AppendPoint(core, std::round(md * 100) / 100, std::round((2.87 - phi * 1.87) * 1000) / 1000);
    // This curve is stored under its own ID, apart from RHOB, and the petrophysics log draws it in
    // its CORE DENSITY layer.
    sql_.Insert("HV_DIGITAL_CURVE", {{"UWI", s(w.uwi)},
                                     {"ID", s("Bulk Density")},
                                     {"UNITS", s("G/C3")},
                                     {"DEPTH_UNITS", s("M")},
                                     {"NULL_VALUE", -999.25},
                                     {"REMARK", s("Core analysis")},
                                     {"DIGITS", core}});

    // The SYSTEM survey: kick-off at 900 m, build 2 deg/30 m to 24 deg toward 135 deg, hold.
    std::vector<Station> sys;
    for (double md = 0; md <= 1885; md += 30) {
      // Stations fall every 30 m. Inclination creeps to 0.3° at 900 m, then builds 2° per 30 m and
      // holds at 24° from the station at 1260 m. The azimuth switches from 40° to 135° at 930 m.
      double inc = md <= 900 ? 0.3 * md / 900 : std::min(24.0, 0.3 + (md - 900) / 30 * 2.0);
      sys.push_back({md, inc, md <= 900 ? 40.0 : 135.0});
    }
    // The loop's last station is 1860, so a station at total depth carries the survey to the
    // bottom.
    sys.push_back({1885, 24.0, 135.0});
    // Dogleg severity is per 30 m, and the vertical section faces 135°, the hold azimuth.
    Survey(w, "SYSTEM", "Aurora Directional Services", "MWD", Date{2019, 6, 18}, MinimumCurvature(sys, 30), 135);
    // An older gyro survey to 1500 m that reads slightly less inclination.
    std::vector<Station> gyro;
    for (double md = 0; md <= 1500; md += 100) {
      // Below 900 m this survey builds 1.9° per 30 m from 0 and caps at 23°, first reached at the
      // 1300 m station. At 1000 m it reads 6.33° against the system survey's 7°.
      double inc = md <= 900 ? 0.25 * md / 900 : std::min(23.0, (md - 900) / 30 * 1.9);
      gyro.push_back({md, inc, md <= 900 ? 38.0 : 133.5});
    }
    Survey(w, "GYRO-2019", "Keystone Gyro Surveys", "Gyro", Date{2019, 6, 12}, MinimumCurvature(gyro, 30), 135);

    // The logging interval ends at this well's LOGGER_DEPTH, 1882 m.
    WorkSchedule(w, "Logging", 600, 1882, Date{2019, 6, 19, 8, 0}, Date{2019, 6, 20, 2, 30},
                 "Northgate Wireline Ltd.", "M. Tremblay", "Open hole suite: GR-SP-CALI-ILD, density-neutron-sonic");
    WorkSchedule(w, "Drilling", 0, 1885, Date{2019, 6, 3}, Date{2019, 6, 18}, "Prairie Sky Drilling", "R. Olsen",
                 "Rig 14");
    WorkSchedule(w, "Coring", 1652, 1700, Date{2019, 6, 15}, Date{2019, 6, 16}, "Core Labs Canada", "S. Ng",
                 "Core 1, 48 m cut, 46.8 m recovered");

    const std::string main = "LEDUC 6-12 MAIN";
    Log(w, main, "Main log with the open hole curves", "demo");
    // Each origin is the previous origin plus its width: 0, 2.5, 3.25, 5.75.
    Track(main, "LITHOLOGY", 1, 0, 2.5, "Gamma Ray / SP / Calliper");
    Track(main, "DEPTH", 2, 2.5, 0.75, "Depth");
    Track(main, "RESISTIVITY", 3, 3.25, 2.5, "Deep Induction");
    Track(main, "POROSITY", 4, 5.75, 2.5, "Density / Neutron / Sonic");
    Layer(main, "LITHOLOGY", "GR", 1, 1, "GR", w, 0, 150, 32768, "LINEAR");
    Layer(main, "LITHOLOGY", "SP", 1, 2, "SP", w, -100, 20, 255, "LINEAR");
    Layer(main, "LITHOLOGY", "CALI", 1, 3, "CALI", w, 150, 400, 0, "LINEAR");
    // The depth-scale and tops layers have object types 7 and 12 and pass no curve ID.
    Layer(main, "DEPTH", "DEPTH SCALE", 7, 1, nullptr, w, 0, 0, 0, "LINEAR");
    Layer(main, "DEPTH", "TOPS", 12, 2, nullptr, w, 0, 0, 8388608, "LINEAR");
    Layer(main, "RESISTIVITY", "ILD", 1, 1, "ILD", w, 0.2, 2000, 16711680, "LOG");
    // The same curve under another layer name, as logs drawn from older
    // LAS files have it.
    Layer(main, "RESISTIVITY", "RESD", 1, 2, "ILD", w, 0.2, 2000, 8388608, "LOG");
    Layer(main, "POROSITY", "RHOB", 1, 1, "RHOB", w, 1.95, 2.95, 255, "LINEAR");
    Layer(main, "POROSITY", "NPHI", 1, 2, "NPHI", w, 0.45, -0.15, 16711680, "LINEAR");
    Layer(main, "POROSITY", "DT", 1, 3, "DT", w, 500, 100, 8421376, "LINEAR");
    // Layers whose curves the well does not have yet: an import into them
    // creates the curves (the resistivities of the common LAS samples).
    Layer(main, "POROSITY", "PEF", 1, 4, "PEF", w, 0, 10, 8388736, "LINEAR");
    Layer(main, "RESISTIVITY", "ILM", 1, 3, "ILM", w, 0.2, 2000, 32768, "LOG");
    Layer(main, "RESISTIVITY", "SFLU", 1, 4, "SFLU", w, 0.2, 2000, 255, "LOG");
    Layer(main, "RESISTIVITY", "SFLA", 1, 5, "SFLA", w, 0.2, 2000, 8421504, "LOG");

    const std::string petro = "LEDUC 6-12 PETROPHYSICS";
    Log(w, petro, "Reservoir evaluation of the Leduc reef", "demo");
    Track(petro, "GAMMA", 1, 0, 2.0, "Gamma Ray");
    Track(petro, "DENSITY", 2, 2.0, 2.5, "Bulk Density");
    Layer(petro, "GAMMA", "GR", 1, 1, "GR", w, 0, 150, 32768, "LINEAR");
    Layer(petro, "DENSITY", "RHOB", 1, 1, "RHOB", w, 1.95, 2.95, 255, "LINEAR");
    Layer(petro, "DENSITY", "CORE DENSITY", 1, 2, "Bulk Density", w, 1.95, 2.95, 0, "LINEAR");

    // Lithology percentages over the reef.
    int seq = 0;
    // Fifteen-metre intervals start at 1652 while the top lies below 1810: 11 rows with tops 1652
    // to 1802, the last ending at 1810. PCTVAL is 70 + (7 · seq) mod 30: 70, 77, 84, 91, 98, 75
    // and so on.
    for (double top = 1652; top < 1810; top += 15, ++seq)
      sql_.Insert("HV_PERCENT_LAYER", {{"ID", s("DOLOMITE %")},
                                       {"UWI", s(w.uwi)},
                                       {"TOP_DEPTH", top},
                                       {"BASE_DEPTH", std::min(top + 15, 1810.0)},
                                       {"PCTVAL", static_cast<double>(70 + (seq * 7) % 30)}});
  }

  // Texas, imperial (feet). Horizontal: one survey, not "SYSTEM".
  void PermianWell() {
    // The depth unit is F, so Curves samples in feet, blends over 1.5 ft and writes the sonic per
    // foot without conversion.
    WellSpec w{"42-329-40122-00-00", "HALVERON PERMIAN 14-2H", "14-2H", "United States of America", "TX",
               "Midland", "SPRABERRY (TREND AREA)", "Halveron Energy USA Inc.", "Lone Mesa Drilling",
               "Section 14, Block 40, T-2-S, T&P RR Co Survey", "Imperial", "F", "40122", "31.98841",
               "102.07792", "Oil", "Horizontal", 2865.0, 2841.0, 10950.0, Date{2022, 3, 9}, Date{2022, 4, 2}};
    Well(w);
    std::vector<Bed> beds = {
        {0, Lith::Shale, 0},         {7480, Lith::Lime, 0.05}, {7620, Lith::Shale, 0},     {7790, Lith::Sand, 0.11},
        {7850, Lith::Shale, 0},      {8050, Lith::Sand, 0.09}, {8130, Lith::Shale, 0},     {8400, Lith::Lime, 0.03},
        {8520, Lith::Shale, 0},      {8910, Lith::Sand, 0.08}, {9040, Lith::Shale, 0},     {9300, Lith::Lime, 0.06},
        {9380, Lith::Anhydrite, 0},  {9395, Lith::Shale, 0},   {9800, Lith::Sand, 0.10},   {10400, Lith::Shale, 0}};
    // Six curves run from 7500 to 10900 ft at 0.5 ft, 6801 samples each, with seeds 2001 to 2006.
    Curves(w, beds,
           {{"GR", "GAPI", 7500, 10900, 0, 200, "LINEAR"},
            {"SP", "MV", 7500, 10900, -120, 30, "LINEAR"},
            {"ILD", "OHMM", 7500, 10900, 0.2, 2000, "LOG"},
            {"RHOB", "G/C3", 7500, 10900, 1.95, 2.95, "LINEAR"},
            {"NPHI", "V/V", 7500, 10900, 0.45, -0.15, "LINEAR"},
            {"DT", "US/F", 7500, 10900, 140, 40, "LINEAR"}},
           0.5, 2001);
    std::vector<Station> mwd;
    // Stations fall every 95 ft. Inclination is 0.5° to 8600 ft, and from the station at 8645 ft
    // it builds 10° per 100 ft toward 182°, capped at 89.5° from 9500 ft. No station is added at
    // total depth, so the survey ends at 10925 ft.
    for (double md = 0; md <= 10950; md += 95) {
      double inc = md <= 8600 ? 0.5 : std::min(89.5, 0.5 + (md - 8600) / 100 * 10.0);
      mwd.push_back({md, inc, md <= 8600 ? 210.0 : 182.0});
    }
    // Dogleg severity is per 100 ft, and the vertical section faces 180°.
    Survey(w, "MWD-1", "Basin MWD Services", "MWD", Date{2022, 3, 30}, MinimumCurvature(mwd, 100), 180);

    WorkSchedule(w, "Logging", 7500, 10900, Date{2022, 3, 31, 14, 0}, Date{2022, 4, 1, 6, 0},
                 "Caprock Logging Co.", "D. Alvarez", "Triple combo on drill pipe");
    WorkSchedule(w, "Drilling", 0, 10950, Date{2022, 3, 9}, Date{2022, 3, 30}, "Lone Mesa Drilling", "K. Brooks",
                 "Rig 7");

    const std::string log = "PERMIAN 14-2H";
    Log(w, log, "Triple combo", "demo");
    Track(log, "TRACK 1", 1, 0, 2.5, "Gamma Ray / SP");
    // TRACK 2 starts 0.75 past TRACK 1's end, the width of the depth track in LeducWell's main
    // log.
    Track(log, "TRACK 2", 2, 3.25, 2.5, "Resistivity");
    Track(log, "TRACK 3", 3, 5.75, 2.5, "Porosity");
    Layer(log, "TRACK 1", "GR", 1, 1, "GR", w, 0, 200, 32768, "LINEAR");
    Layer(log, "TRACK 1", "SP", 1, 2, "SP", w, -120, 30, 255, "LINEAR");
    Layer(log, "TRACK 2", "ILD", 1, 1, "ILD", w, 0.2, 2000, 16711680, "LOG");
    Layer(log, "TRACK 3", "RHOB", 1, 1, "RHOB", w, 1.95, 2.95, 255, "LINEAR");
    Layer(log, "TRACK 3", "NPHI", 1, 2, "NPHI", w, 0.45, -0.15, 16711680, "LINEAR");
    Layer(log, "TRACK 3", "DT", 1, 3, "DT", w, 140, 40, 8421376, "LINEAR");
    // PEF names a curve this well does not have.
    Layer(log, "TRACK 3", "PEF", 1, 4, "PEF", w, 0, 10, 8388736, "LINEAR");
  }

  // Saskatchewan, metric, vertical, an older well without a directional survey.
  void PrairieWell() {
    WellSpec w{"101/14-33-008-14W2/00", "HALVERON WEYBURN 14-33-8-14", "14-33", "CAN", "SK", "", "WEYBURN",
               "Halveron Resources Ltd.", "Prairie Sky Drilling", "14-33-008-14W2M", "Metric", "M", "0087712",
               "49.69861", "103.87225", "Suspended", "Vertical", 594.2, 590.0, 1420.0, Date{1987, 9, 14},
               Date{1987, 9, 27}};
    Well(w);
    std::vector<Bed> beds = {{0, Lith::Shale, 0},       {980, Lith::Sand, 0.2},    {1004, Lith::Shale, 0},
                             {1190, Lith::Lime, 0.05},  {1262, Lith::Anhydrite, 0}, {1270, Lith::Dolo, 0.15},
                             {1290, Lith::Lime, 0.12},  {1330, Lith::Shale, 0}};
    // 1010 m at 0.25 m gives 4040 steps, so 4041 samples per curve, with seeds 3001 to 3003. No
    // Survey call is made for this well.
    Curves(w, beds,
           {{"GR", "GAPI", 400, 1410, 0, 150, "LINEAR"},
            {"SP", "MV", 400, 1410, -100, 20, "LINEAR"},
            {"ILD", "OHMM", 400, 1410, 0.2, 2000, "LOG"}},
           0.25, 3001);
    WorkSchedule(w, "Logging", 400, 1415, Date{1987, 9, 25}, Date{1987, 9, 25, 18, 0}, "Northgate Wireline Ltd.",
                 "P. Kowalski", "Induction electric log");

    const std::string log = "WEYBURN 14-33";
    Log(w, log, "Induction electric log", "demo");
    Track(log, "TRACK 1", 1, 0, 2.5, "Gamma Ray / SP");
    Track(log, "TRACK 2", 2, 3.25, 2.5, "Resistivity");
    Layer(log, "TRACK 1", "GR", 1, 1, "GR", w, 0, 150, 32768, "LINEAR");
    Layer(log, "TRACK 1", "SP", 1, 2, "SP", w, -100, 20, 255, "LINEAR");
    Layer(log, "TRACK 2", "ILD", 1, 1, "ILD", w, 0.2, 2000, 16711680, "LOG");
  }

  SqlWriter sql_;
};

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, sqlite or postgresql, is accepted; anything else prints the usage to
  // standard error and exits with 2 before any SQL is written.
  if (argc != 2 || (std::string_view(argv[1]) != "sqlite" && std::string_view(argv[1]) != "postgresql")) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "vexo-demo-seed") << " sqlite|postgresql > rows.sql\n";
    return 2;
  }
  // The C stdio streams carry no output here, so the C++ streams are unsynchronised from them to
  // speed up writing the long blob literals.
  std::ios::sync_with_stdio(false);
  DemoDatabase db(std::string_view(argv[1]) == "sqlite" ? Dialect::Sqlite : Dialect::Postgresql);
  db.Write();
  std::cout.flush();
  // The stream's failure state stays set once any write failed, so the exit code is 1 after a
  // failed write and 0 otherwise.
  return std::cout ? 0 : 1;
}
