// Dilation and erosion passes on samples of any value, through a ring of
// three padded row copies, so a pass may write into the rows it reads.
#include "imaging/processing/morph_rows.h"

#include <algorithm>

namespace morph {

Rows RowsOf(const TzalImage& image, int32_t width, int32_t height) {
    Rows rows;
    rows.width = width;
    rows.height = height;
    rows.row.resize(size_t(height));
    for (int32_t y = 0; y < height; ++y) rows.row[size_t(y)] = image.ScanLine(y);
    return rows;
}

Rows Flipped(const Rows& rows) {
    Rows flipped = rows;
    std::reverse(flipped.row.begin(), flipped.row.end());
    return flipped;
}

void CopyRows(const Rows& from, const Rows& to) {
    for (int32_t y = 0; y < from.height; ++y)
        if (from[y] != to[y]) std::copy(from[y], from[y] + from.width, to[y]);
}

namespace {

// Keeps rows y - 1, y and y + 1 of the input in the ring, each with one
// padding sample on either side; rows outside the image are all padding.
template <typename T, typename In>
class Window3 {
public:
    Window3(In in, int32_t w, int32_t h, T pad, T* const ring[3])
        : in_(in), w_(w), h_(h), pad_(pad), up_(ring[0]), mid_(ring[1]), down_(ring[2]) {
        Load(up_, -1);
        Load(mid_, 0);
    }
    // Loads row y + 1; call before row y of the output is written.
    void Enter(int32_t y) { Load(down_, y + 1); }
    void Leave() {
        T* old = up_;
        up_ = mid_;
        mid_ = down_;
        down_ = old;
    }
    // Row y - 1, y or y + 1 (dy 0, 1, 2); its sample x + 1 is column x.
    const T* Row(int dy) const { return dy == 0 ? up_ : dy == 1 ? mid_ : down_; }

private:
    void Load(T* buf, int32_t y) {
        buf[0] = pad_;
        buf[w_ + 1] = pad_;
        if (y < 0 || y >= h_) std::fill(buf + 1, buf + w_ + 1, pad_);
        else std::copy(in_(y), in_(y) + w_, buf + 1);
    }
    In in_;
    int32_t w_, h_;
    T pad_;
    T *up_, *mid_, *down_;
};

template <typename T, typename In, typename Out>
void DilatePass(In in, Out out, int32_t w, int32_t h, T b, int c, bool keepSeparated, T* const ring[3]) {
    Window3<T, In> win(in, w, h, b, ring);
    for (int32_t y = 0; y < h; ++y) {
        win.Enter(y);
        T* o = out(y);
        const T* above = y > 0 ? out(y - 1) : nullptr;
        const T* mid = win.Row(1);
        for (int32_t x = 0; x < w; ++x) {
            const T centre = mid[x + 1];
            o[x] = centre;
            if (centre != b) continue;
            // The neighbours must all hold one value v, and more than c of
            // them; a second value leaves the pixel background.
            int count = 0;
            T v = b;
            bool mixed = false;
            for (int dy = 0; dy < 3 && !mixed; ++dy) {
                const T* r = win.Row(dy) + x;
                for (int dx = 0; dx < 3; ++dx) {
                    const T s = r[dx];
                    if (s == b) continue;
                    if (count > 0 && s != v) {
                        mixed = true;
                        break;
                    }
                    v = s;
                    ++count;
                }
            }
            if (mixed || count <= c) continue;
            if (keepSeparated) {
                // Pixels already grown to the left and above must not carry
                // another label, or two objects would touch.
                auto clash = [&](T s) { return s != b && s != v; };
                bool blocked = x > 0 && clash(o[x - 1]);
                if (above)
                    for (int32_t dx = x > 0 ? -1 : 0; dx <= 1 && x + dx < w && !blocked; ++dx)
                        blocked = clash(above[x + dx]);
                if (blocked) continue;
            }
            o[x] = v;
        }
        win.Leave();
    }
}

}  // namespace

void DilatePassBytes(const Rows& in, const Rows& out, uint8_t b, uint8_t c, uint8_t* const ring[3]) {
    DilatePass<uint8_t>([&](int32_t y) -> const uint8_t* { return in[y]; }, [&](int32_t y) { return out[y]; },
                        in.width, in.height, b, c, false, ring);
}

void ErodePassBytes(const Rows& in, const Rows& out, uint8_t o, uint8_t b, uint8_t c, uint8_t* const ring[3]) {
    auto rowOf = [&](int32_t y) -> const uint8_t* { return in[y]; };
    Window3<uint8_t, decltype(rowOf)> win(rowOf, in.width, in.height, o, ring);
    for (int32_t y = 0; y < in.height; ++y) {
        win.Enter(y);
        uint8_t* dst = out[y];
        const uint8_t *up = win.Row(0), *mid = win.Row(1), *down = win.Row(2);
        for (int32_t x = 0; x < in.width; ++x) {
            if (mid[x + 1] == b) {
                dst[x] = b;
                continue;
            }
            const int count = (up[x] == b) + (up[x + 1] == b) + (up[x + 2] == b) + (mid[x] == b) + (mid[x + 2] == b) +
                              (down[x] == b) + (down[x + 1] == b) + (down[x + 2] == b);
            dst[x] = count > c ? b : o;
        }
        win.Leave();
    }
}

void DilatePassLabels(uint32_t* plane, int32_t width, int32_t height, uint8_t c, uint32_t* const ring[3]) {
    auto row = [&](int32_t y) { return plane + size_t(y) * size_t(width); };
    DilatePass<uint32_t>([&](int32_t y) -> const uint32_t* { return row(y); }, row, width, height, 0u, c, true,
                         ring);
}

}  // namespace morph
