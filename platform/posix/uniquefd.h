#ifndef UNIQUEFD_H
#define UNIQUEFD_H

// The one owner of a file descriptor: closed when the owner goes or is
// reset, handed on by moving, given up by release(). A descriptor that no
// owner holds is a leak, and one that two owners hold is closed twice (the
// second close may hit another descriptor opened meanwhile with the same
// number).
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : _fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept
        : _fd(other.release())
    {
    }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return _fd; }
    bool isValid() const { return _fd >= 0; }
    // Closes the descriptor held, if any, and holds fd (-1: none).
    void reset(int fd = -1);
    // The descriptor, no longer owned here.
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

private:
    int _fd = -1;
};

#endif // UNIQUEFD_H
