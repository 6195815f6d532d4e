#pragma once
// The canvas that draws into an image's section. It holds a drawing context
// only while someone draws; the image asks it to let go (FreeContext)
// before it changes its section, colour table or palette.
class TzalImage;

class TzalImageCanvas {
public:
    explicit TzalImageCanvas(TzalImage* image) : image_(image) {}
    virtual ~TzalImageCanvas() = default;
    TzalImageCanvas(const TzalImageCanvas&) = delete;
    TzalImageCanvas& operator=(const TzalImageCanvas&) = delete;

    TzalImage* Image() const { return image_; }
    bool HasContext() const { return hasContext_; }
    virtual void FreeContext() { hasContext_ = false; }

protected:
    TzalImage* image_;
    bool hasContext_ = false;
};
