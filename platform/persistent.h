#pragma once
// The root of objects that can take their content from another object of a
// compatible class. Assign from an unrelated class does nothing.
namespace platform {

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent* source) { (void)source; }

protected:
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
};

}  // namespace platform
