// Placeholder until this family's service is built: every method answers -3
// "… is not available in this build". Replace this file with the real handlers.

#include "vorandel_cli_core/handler/config.h"
#include "vorandel_cli_core/handler/reply.h"

namespace vorandel_cli_core::handler::config {

protocol::Response cmd_load(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_save(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_path(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_default(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_default(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_provider(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_add_provider(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_edit_provider(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_remove_provider(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_language(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_language(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_skills_root(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_skills_root(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_system_prompt(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_system_prompt(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_default_system_prompt(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_get_channel(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_channel(const protocol::Request& request) {
  return not_available(request);
}

}  // namespace vorandel_cli_core::handler::config
