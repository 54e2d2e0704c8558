// The resource library needs one object of its own; the images and symbols come with its
// compiled resource object.
namespace tressom_resources_anchor {
int linked = 1;
}
