// Our own screen writer's core: from the terminal's capabilities, the cells
// the terminal shows, the cells it should show and the cursor, the bytes
// that take it from one to the other. Nothing here writes to a terminal or
// reads a terminal description; the backend flushes the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "console/terminal/term_caps.h"
#include "console/terminal/writer.h"

namespace qv {

// What the terminal is known to show and do between updates.
struct WriterState {
    static constexpr int UNKNOWN = -1;
    int row = UNKNOWN, col = UNKNOWN; // the cursor
    std::optional<TermAttr> attr;     // the rendition, nullopt: unknown
    int acs = UNKNOWN;                // the alternate character set on (1), off (0)
    int cursor_visible = UNKNOWN;
    bool blank = false; // cleared by enter and not written since
};

class ByteWriter {
public:
    explicit ByteWriter(const TermCaps& caps);
    const TermCaps& caps() const { return caps_; }
    // Takes the screen over and clears it.
    void enter(WriterState& state, std::string& out) const;
    // Gives the screen back (normal rendition, cursor shown, normal screen).
    void leave(WriterState& state, std::string& out) const;
    std::string leave_bytes() const;
    // Appends to out the bytes that change the terminal from showing before to
    // showing after, cursor included. whole: what it shows is unknown (it is
    // cleared first; before is not looked at).
    void update(WriterState& state, const TermScreen& before, const TermScreen& after, bool whole,
                std::string& out) const;
    // The changed cells in the order update would write them from this
    // state: runs of one row (the pieces, each written left to right) in
    // the order of the shortest of its orders. Sends nothing; for slicing
    // an update on a slow line.
    std::vector<ChangedRun> write_order(const WriterState& state, const TermScreen& before,
                                        const TermScreen& after) const;
    // The same rendition change as update would send (for tests).
    const std::string& sgr(const std::optional<TermAttr>& from, const TermAttr& to) const;

private:
    struct Glyph {
        char bytes[4];
        uint8_t len;
        bool acs;
    };
    struct Piece;
    struct Look {
        TermAttr attr;
        bool acs;
        bool current; // attr is the state's own (a blank shown alike in it)
    };
    Look look_of(const WriterState& st, const Piece& p) const;
    size_t change_size(const WriterState& st, uint64_t from_key, const Piece& p) const;
    const std::string& sgr_keyed(const std::optional<TermAttr>& from, uint64_t from_key,
                                 const TermAttr& to, uint64_t to_key) const;
    void prepare_glyphs();
    std::string find_sgr(const std::optional<TermAttr>& from, const TermAttr& to) const;
    // A way of moving the cursor: up to three steps, each a capability and
    // its count (the parameter, or how often a plain one is sent).
    enum class Cap : uint8_t {
        cup,
        home,
        hpa,
        vpa,
        cuf,
        cub,
        cuu,
        cud,
        cuf1,
        cub1,
        cuu1,
        cud1,
        ri,
        ind,
        nel,
        cr
    };
    struct Step {
        Cap cap;
        int16_t n;
        int16_t m = 0;
    };
    static constexpr uint32_t NO_WAY = UINT32_MAX;
    struct Way {
        std::array<Step, 3> steps{};
        uint8_t count = 0;
        bool known = false;     // (the tables of ways) filled in
        uint32_t size = NO_WAY; // NO_WAY: no way
    };
    size_t step_size(const Step& s) const;
    void append_step(const Step& s, std::string& out) const;
    void consider(Way& best, std::initializer_list<Step> steps) const;
    Way horizontal(int from, int to) const;
    Way vertical(int from, int to) const;
    Way address(int row, int col) const;
    // horizontal(), vertical() and address() remembered for each pair (the
    // order of the pieces asks for the same ways many times).
    enum class Table : uint8_t { across, down, address };
    const Way& remembered(Table which, int a, int b) const;
    const Way& remember(Table which, int a, int b) const;
    // The one chooser of the cursor's way: its size, and with steps its
    // steps.
    uint32_t find_move(int from_row, int from_col, int row, int col, Way* steps) const;
    size_t move_size(const WriterState& st, int row, int col) const;
    void append_move(const WriterState& st, int row, int col, std::string& out) const;
    size_t text(const TermScreen& s, int row, int first, int last, std::string* out) const;
    size_t run_size(const Glyph& g, int run) const;
    size_t rewrite_size(const WriterState& st, const TermScreen& before, const TermScreen& s,
                        int row, int from, int to, size_t limit) const;
    const std::string& charset(const WriterState& st, bool acs) const;
    size_t reach(const WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
                 const Piece& p, bool* rewrite, size_t limit = SIZE_MAX) const;
    // known: whether the way there rewrites cells (1, 0), -1: not known yet.
    int write_piece(WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
                    const Piece& p, int known, int* covered, std::string& out) const;
    // What one order chose and what reaching each candidate cost, step by step.
    struct Trace {
        std::vector<uint32_t> chosen, offset;             // per step
        std::vector<std::pair<uint32_t, uint32_t>> costs; // candidate, cost
    };
    bool order(WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
               const std::vector<Piece>& pieces, int way, size_t limit, std::string& out,
               Trace* record, const Trace* replay) const;
    std::vector<Piece> pieces_of(const WriterState& st, const TermScreen& before,
                                 const TermScreen& s, bool whole) const;
    void shortest(WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
                  const std::vector<Piece>& pieces, std::string& out,
                  std::vector<uint32_t>* chosen) const;
    const std::string& parm(int which, const ParmCap& cap, int a, int b = 0) const;

    TermCaps caps_;
    size_t least_repeat_; // the shortest repeat (rep), SIZE_MAX: none
    std::array<Glyph, 256> glyphs_{};
    std::array<TermAttr, 256> attrs_{};
    mutable std::unordered_map<uint64_t, std::string> parms_;
    mutable std::unordered_map<uint64_t, std::string> sgrs_;
    struct WayTable {
        std::vector<Way> ways; // rows x cols
        int rows = 0, cols = 0;
    };
    mutable std::array<WayTable, 3> tables_;
    // The last rendition changes asked for, in front of sgrs_.
    struct SgrSlot {
        uint64_t key = UINT64_MAX;
        const std::string* change = nullptr;
    };
    mutable std::array<SgrSlot, 512> recent_sgrs_{};
    struct ParmSlot {
        uint64_t key = UINT64_MAX;
        const std::string* value = nullptr;
    };
    mutable std::array<ParmSlot, 256> recent_parms_{};
    const std::string no_change_; // the change from a rendition to itself
};

} // namespace qv
