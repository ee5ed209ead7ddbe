#pragma once
// What every object of the document model shares: a slot for the one object
// of the layer above that stands for it (its peer), so that the same model
// object always gives the same outer object, and a notice to that peer when
// the model object goes away.

namespace platform::browser {

class Peer {
 public:
  virtual ~Peer() = default;
  // The model object is being destroyed; the peer must not use it again.
  virtual void ModelObjectGone() = 0;
};

class ModelObject {
 public:
  ModelObject(const ModelObject&) = delete;
  ModelObject& operator=(const ModelObject&) = delete;

  Peer* GetPeer() const { return peer_; }
  // The caller keeps ownership; nullptr clears the slot. The slot is the
  // outer layer's bookkeeping, not the object's state, so a const object
  // takes a peer too.
  void SetPeer(Peer* peer) const { peer_ = peer; }

 protected:
  ModelObject() = default;
  // Tells the peer and forgets the object's failure switches, so that a new
  // object at the same address starts without them.
  ~ModelObject();

 private:
  mutable Peer* peer_ = nullptr;
};

}  // namespace platform::browser
